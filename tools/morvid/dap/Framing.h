// The debug adapter's wire format: each message is a header block of
// "Name: value" lines ending in an empty line (CR LF; a bare LF is taken
// too), of which Content-Length gives the byte length of the JSON body that
// follows. A header block without a usable Content-Length is reported and
// skipped up to the next header block, so one bad message does not end the
// session.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace morvid::dap {

// A body longer than this is refused (and skipped) rather than buffered.
constexpr std::size_t kMaxBodyBytes = 16u << 20;

struct Frame {
  bool ok = false;
  std::string body;   // ok: the message's JSON text
  std::string error;  // !ok: what was wrong with the header
};

class MessageReader {
 public:
  // Bytes as they arrive, in any pieces.
  void Feed(std::string_view bytes) { buffer_.append(bytes); }
  // The next complete message or header error; false when more bytes are
  // needed first.
  bool Next(Frame* frame);
  // Bytes received and not yet taken as a message.
  std::size_t Pending() const { return buffer_.size(); }

 private:
  // Drops bytes up to the next header block that starts with a header name.
  void SkipToNextHeader(std::size_t from);

  std::string buffer_;
  std::size_t skipBody_ = 0;  // bytes of a refused body still to drop
};

// "Content-Length: N\r\n\r\n" and the message's compact JSON text.
std::string FrameMessage(const nlohmann::json& message);

}  // namespace morvid::dap
