/*
 * Captures the driver's standard output, buffers its GBK bytes and passes on whole characters,
 * converted to UTF-8, to the attached reporter or sink. Feed holds the lock for each step, and
 * bytes that arrive before any attachment wait in `waiting_`. Each Attach sends those waiting
 * bytes on with an empty Feed. Release ends the capture and detaches both receivers.
 */
#include "report/ConsoleRelay.h"

#include "morvid/platform/console_text.h"
#include "morvid/platform/standard_output.h"

namespace morvid::cli {
namespace {

// A byte in this range starts a two-byte character; any other byte is a character by itself.
constexpr unsigned char kFirstLeadByte = 0x81;
constexpr unsigned char kLastLeadByte = 0xFE;
// A driver call's text is written before the call returns; the bound only
// keeps a stuck output from holding up the program's end.
constexpr uint32_t kDrainBoundMs = 2000;

}  // namespace

// Returns the length of the longest prefix made of whole characters: "A\x81" gives 1, holding back
// the lone lead byte, while "\x81\x40" gives 2.
std::size_t WholeCharacters(std::string_view gbk) {
  std::size_t at = 0;
  while (at < gbk.size()) {
    const auto byte = static_cast<unsigned char>(gbk[at]);
    const std::size_t length = byte >= kFirstLeadByte && byte <= kLastLeadByte ? 2 : 1;
    if (at + length > gbk.size()) break;
    at += length;
  }
  return at;
}

std::FILE* ConsoleRelay::Capture() {
  std::FILE* original = platform::CaptureStandardOutput([this](std::string_view bytes) { Feed(bytes); });
  // Drain and Release act only when capture succeeded.
  captured_ = original != nullptr;
  return original;
}

ConsoleRelay::Attachment ConsoleRelay::Attach(Reporter& out) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    out_ = &out;
  }
  // Lets the reporter ask for the driver's pending text before it writes.
  out.SetConsoleFlush([this] { Drain(); });
  Feed({});
  return Attachment(this);
}

ConsoleRelay::Attachment ConsoleRelay::Attach(std::function<void(const std::string&)> sink) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    sink_ = std::move(sink);
  }
  Feed({});
  return Attachment(this);
}

void ConsoleRelay::Feed(std::string_view gbk) {
  std::lock_guard<std::mutex> hold(lock_);
  waiting_.append(gbk);
  // With no receiver yet, bytes only accumulate.
  if (out_ == nullptr && !sink_) return;
  const std::size_t whole = WholeCharacters(waiting_);
  // A buffer holding only part of a character waits for the next bytes.
  if (whole == 0) return;
  const std::string text = platform::Utf8FromGbk(std::string_view(waiting_).substr(0, whole));
  waiting_.erase(0, whole);
  // The reporter takes precedence over a sink when both are set.
  if (out_ != nullptr) {
    out_->Console(text);
  } else {
    sink_(text);
  }
}

void ConsoleRelay::Drain() {
  // Waits at most kDrainBoundMs for captured output to be delivered.
  if (captured_) platform::DrainStandardOutput(kDrainBoundMs);
}

void ConsoleRelay::Release() {
  if (captured_) platform::ReleaseStandardOutput();
  captured_ = false;
  std::lock_guard<std::mutex> hold(lock_);
  // Clears the reporter's flush hook so that it no longer calls into this relay.
  if (out_ != nullptr) out_->SetConsoleFlush(nullptr);
  out_ = nullptr;
  sink_ = nullptr;
}

}  // namespace morvid::cli
