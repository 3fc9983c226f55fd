// A two-way stream of bytes to one peer: the process's standard input and
// an output stream, or one TCP client on the loopback interface. Message
// protocols (the debug adapter's) run on top without knowing which.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace morvid::platform {

class ByteStream {
 public:
  virtual ~ByteStream() = default;
  // Blocks until at least one byte arrived; 0 at the end of the stream or
  // on an error (the peer went away).
  virtual std::size_t ReadSome(char* buffer, std::size_t size) = 0;
  // Writes every byte (the whole message, or nothing usable); false when
  // the peer went away. Safe to call from one thread while another reads.
  virtual bool WriteAll(std::string_view bytes) = 0;
};

// The standard input and `out` (normally the program's own standard output),
// both switched to binary mode: no line-end translation.
std::unique_ptr<ByteStream> StandardStreams(std::FILE* out);

// Listens on 127.0.0.1:`port` and returns the first client that connects;
// `announce` is called with the port once listening (0: the system picked
// one). Null with the reason in *error (port taken, or no socket support).
std::unique_ptr<ByteStream> AcceptLoopbackClient(uint16_t port, void (*announce)(uint16_t port, void* context),
                                                 void* context, std::string* error);

}  // namespace morvid::platform
