#include <fcntl.h>
#include <io.h>

#include "morvid/platform/byte_stream.h"

namespace morvid::platform {
namespace {

class StandardByteStream final : public ByteStream {
 public:
  explicit StandardByteStream(std::FILE* out) : out_(out) {
    // A debug adapter's headers end in CR LF and its lengths count bytes.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(out_), _O_BINARY);
  }
  std::size_t ReadSome(char* buffer, std::size_t size) override {
    const int got = _read(_fileno(stdin), buffer, static_cast<unsigned>(size));
    return got > 0 ? static_cast<std::size_t>(got) : 0;
  }
  bool WriteAll(std::string_view bytes) override {
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out_) == bytes.size();
    return std::fflush(out_) == 0 && written;
  }

 private:
  std::FILE* out_;
};

}  // namespace

std::unique_ptr<ByteStream> StandardStreams(std::FILE* out) { return std::make_unique<StandardByteStream>(out); }

std::unique_ptr<ByteStream> AcceptLoopbackClient(uint16_t, void (*)(uint16_t, void*), void*, std::string* error) {
  *error = "--port is not supported on Windows yet: use the standard input and output";
  return nullptr;
}

}  // namespace morvid::platform
