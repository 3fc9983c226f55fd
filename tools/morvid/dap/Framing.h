// The debug adapter's wire format: each message is a header block of
// "Name: value" lines ending in an empty line (CR LF; a bare LF is taken
// too), of which Content-Length gives the byte length of the JSON body that
// follows. A header block without a usable Content-Length is reported (its
// body, when its length is known, skipped), and bytes in front of a
// Content-Length header on its line (the rest of a body longer than its
// header said) are reported and dropped, so one bad message does not end
// the session.
#pragma once
#include <cstddef>
#include <cstdint>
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
  // Bytes as they arrive, in any pieces: the frames do not depend on where
  // the pieces end (every decision waits for a whole header line).
  void Feed(std::string_view bytes) { buffer_.append(bytes); }
  // The next complete message or header error; false when more bytes are
  // needed first.
  bool Next(Frame* frame);
  // Bytes received and not yet taken.
  std::size_t Pending() const { return buffer_.size(); }

 private:
  enum class State { kHeader, kBody, kSkipBody, kSkipLine };
  // The header line just taken (trimmed); true with *frame set when it
  // ends the header block with an error or is itself one.
  bool TakeHeaderLine(std::string line, Frame* frame);
  void EndBlock();

  std::string buffer_;
  State state_ = State::kHeader;
  bool inBlock_ = false;      // a header line of this block was read
  bool haveLength_ = false;
  uint64_t length_ = 0;       // the body's length, or the bytes still to skip (past size_t on 32 bits)
  std::string problem_;       // what was wrong with the block's lines
};

// "Content-Length: N\r\n\r\n" and the message's compact JSON text.
std::string FrameMessage(const nlohmann::json& message);

}  // namespace morvid::dap
