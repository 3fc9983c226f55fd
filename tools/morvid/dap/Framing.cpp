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

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

// The value of a decimal Content-Length; false for anything else.
bool ParseLength(std::string_view text, std::size_t* length) {
  if (text.empty() || text.size() > 12) return false;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  *length = static_cast<std::size_t>(value);
  return true;
}

}  // namespace

void MessageReader::SkipToNextHeader(std::size_t from) {
  const std::size_t next = Lower(buffer_).find(kLengthHeader, from);
  buffer_.erase(0, next == std::string::npos ? buffer_.size() : next);
}

bool MessageReader::Next(Frame* frame) {
  if (skipBody_ != 0) {
    const std::size_t dropped = std::min(skipBody_, buffer_.size());
    buffer_.erase(0, dropped);
    skipBody_ -= dropped;
    if (skipBody_ != 0) return false;
  }
  // Bytes that are not a header block (the rest of a body shorter than its
  // Content-Length said, say) are dropped up to the next Content-Length that
  // starts a line, and reported.
  const std::size_t header = Lower(buffer_).find(kLengthHeader);
  if (header != std::string::npos && header != 0) {
    const std::size_t lineStart = buffer_.rfind('\n', header - 1);
    const std::size_t from = lineStart == std::string::npos ? 0 : lineStart + 1;
    if (!Trim(std::string_view(buffer_).substr(from, header - from)).empty()) {
      *frame = {false, {}, std::to_string(header) + " byte(s) outside any message skipped"};
      buffer_.erase(0, header);
      return true;
    }
  }
  // The header block ends at the first empty line.
  std::size_t end = std::string::npos, bodyStart = 0;
  for (std::size_t lineStart = 0;;) {
    const std::size_t eol = buffer_.find('\n', lineStart);
    if (eol == std::string::npos) break;
    if (Trim(std::string_view(buffer_).substr(lineStart, eol - lineStart)).empty()) {
      end = lineStart;
      bodyStart = eol + 1;
      break;
    }
    lineStart = eol + 1;
  }
  if (end == std::string::npos) {
    // A header block that never ends is not buffered without bound.
    if (buffer_.size() > kMaxHeaderBytes) {
      *frame = {false, {}, "a header block of more than " + std::to_string(kMaxHeaderBytes) + " bytes"};
      SkipToNextHeader(1);
      return true;
    }
    return false;
  }

  std::size_t length = 0;
  bool haveLength = false;
  std::string problem;
  std::string_view headers = std::string_view(buffer_).substr(0, end);
  while (!headers.empty()) {
    const std::size_t eol = headers.find('\n');
    const std::string_view line = Trim(headers.substr(0, eol));
    headers.remove_prefix(eol == std::string_view::npos ? headers.size() : eol + 1);
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) {
      problem = "a header line without ':'";
      continue;
    }
    if (Lower(Trim(line.substr(0, colon))) != kLengthHeader) continue;  // other headers are allowed and ignored
    if (!ParseLength(Trim(line.substr(colon + 1)), &length)) {
      problem = "Content-Length is not a decimal number of bytes";
      continue;
    }
    haveLength = true;
  }
  if (!haveLength || !problem.empty()) {
    *frame = {false, {}, problem.empty() ? "a header block without Content-Length" : problem};
    buffer_.erase(0, bodyStart);
    if (haveLength) skipBody_ = length;
    return true;
  }
  if (length > kMaxBodyBytes) {
    *frame = {false, {}, "Content-Length " + std::to_string(length) + " is more than a message may hold"};
    buffer_.erase(0, bodyStart);
    skipBody_ = length;
    return true;
  }
  if (buffer_.size() - bodyStart < length) return false;
  *frame = {true, buffer_.substr(bodyStart, length), {}};
  buffer_.erase(0, bodyStart + length);
  return true;
}

std::string FrameMessage(const nlohmann::json& message) {
  const std::string body = message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

}  // namespace morvid::dap
