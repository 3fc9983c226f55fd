/*
 * Splits an incoming byte stream into messages with a small state machine over one buffer. In
 * kHeader, Next takes whole lines and hands each to TakeHeaderLine, which collects the block's
 * Content-Length and faults. An empty line closes the block: it moves to kBody, to kSkipBody when
 * a length is known but the block is bad, or stays in kHeader. kSkipLine discards the rest of an
 * overlong header line. FrameMessage builds outgoing frames.
 */
#include "dap/Framing.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

namespace morvid::dap {
namespace {

constexpr char kLengthHeader[] = "content-length";
constexpr std::size_t kMaxHeaderBytes = 8192;

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

// The trailing CR is stripped so CR LF and bare LF lines compare alike.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

// The value of a decimal Content-Length; false for anything else.
bool ParseLength(std::string_view text, uint64_t* length) {
  // The 12-digit cap keeps value * 10 far from uint64 overflow. "999999999999" passes here and is
  // then refused against kMaxBodyBytes.
  if (text.empty() || text.size() > 12) return false;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  *length = value;
  return true;
}

}  // namespace

// Resets only the per-block state; state_, length_ and the buffer are left to the caller.
void MessageReader::EndBlock() {
  inBlock_ = false;
  haveLength_ = false;
  problem_.clear();
}

bool MessageReader::TakeHeaderLine(std::string line, Frame* frame) {
  if (line.empty()) {
    if (!inBlock_) return false;  // blank lines between messages are let pass
    const bool lengthKnown = haveLength_;
    const uint64_t length = length_;
    // Copies are taken because EndBlock clears the fields they come from.
    std::string problem = problem_;
    if (problem.empty() && !lengthKnown) problem = "a header block without Content-Length";
    if (problem.empty() && length > kMaxBodyBytes) {
      problem = "Content-Length " + std::to_string(length) + " is more than a message may hold";
    }
    EndBlock();
    if (problem.empty()) {
      state_ = State::kBody;
      return false;
    }
    // With no known length there is nothing to skip, so the reader stays in kHeader and reads the
    // body bytes as header lines.
    if (lengthKnown) state_ = State::kSkipBody;  // the body is not read as headers
    *frame = {false, {}, problem};
    return true;
  }
  // Finds the name anywhere in the lowercased line. For "}Content-Length: 42", named is 1: the
  // header is pushed back with a newline so the next pass reads it as a fresh line, and "1
  // byte(s)" is reported.
  const std::size_t named = Lower(line).find(kLengthHeader);
  if (named != std::string::npos && named > 0) {
    // Bytes before a Content-Length on its line belong to no message: they
    // are reported, the header read on its own.
    EndBlock();
    buffer_.insert(0, line.substr(named) + "\n");
    *frame = {false, {}, std::to_string(named) + " byte(s) outside any message skipped"};
    return true;
  }
  inBlock_ = true;
  const std::size_t colon = line.find(':');
  // The block is marked bad but still read to its empty line, so it is reported once.
  if (colon == std::string::npos) {
    problem_ = "a header line without ':'";
    return false;
  }
  if (Lower(Trim(std::string_view(line).substr(0, colon))) != kLengthHeader) return false;  // other headers: ignored
  if (!ParseLength(Trim(std::string_view(line).substr(colon + 1)), &length_)) {
    problem_ = "Content-Length is not a decimal number of bytes";
    return false;
  }
  haveLength_ = true;
  return false;
}

bool MessageReader::Next(Frame* frame) {
  for (;;) {
    switch (state_) {
      case State::kSkipBody: {
        // length_ counts down across Feed calls until the whole refused body has been dropped.
        const auto dropped = static_cast<std::size_t>(std::min<uint64_t>(length_, buffer_.size()));
        buffer_.erase(0, dropped);
        length_ -= dropped;
        if (length_ != 0) return false;
        state_ = State::kHeader;
        continue;
      }
      case State::kBody: {
        const auto length = static_cast<std::size_t>(length_);  // at most kMaxBodyBytes
        if (buffer_.size() < length) return false;
        *frame = {true, buffer_.substr(0, length), {}};
        buffer_.erase(0, length);
        state_ = State::kHeader;
        return true;
      }
      case State::kSkipLine: {
        const std::size_t eol = buffer_.find('\n');
        // With no newline yet, everything buffered belongs to the long line; the reader stays in
        // kSkipLine for the next Feed.
        if (eol == std::string::npos) {
          buffer_.clear();
          return false;
        }
        buffer_.erase(0, eol + 1);
        state_ = State::kHeader;
        continue;
      }
      case State::kHeader: {
        const std::size_t eol = buffer_.find('\n');
        // Too long means no newline within more than 8192 buffered bytes, or a newline past offset
        // 8192. A line of exactly 8192 bytes before its newline passes.
        const bool tooLong = eol == std::string::npos ? buffer_.size() > kMaxHeaderBytes : eol > kMaxHeaderBytes;
        if (tooLong) {
          // A header line is not buffered without bound.
          EndBlock();
          state_ = State::kSkipLine;
          *frame = {false, {}, "a header line of more than " + std::to_string(kMaxHeaderBytes) + " bytes"};
          return true;
        }
        if (eol == std::string::npos) return false;
        std::string line(Trim(std::string_view(buffer_).substr(0, eol)));
        buffer_.erase(0, eol + 1);
        if (TakeHeaderLine(std::move(line), frame)) return true;
        continue;
      }
    }
  }
}

std::string FrameMessage(const nlohmann::json& message) {
  // Compact output without ASCII escaping. The replace handler substitutes invalid UTF-8 instead
  // of throwing, and the length counts the body's bytes, not its characters.
  const std::string body = message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

}  // namespace morvid::dap
