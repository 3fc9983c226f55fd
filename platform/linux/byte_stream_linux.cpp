/*
 * Linux byte streams for a host's message channel: one reads standard input and writes a given
 * stream, the other wraps one TCP client accepted on the loopback address. AcceptLoopbackClient
 * binds, reports the port actually bound, waits for a single client, closes the listener and hands
 * back the client's stream. In both streams ReadSome returns 0 on end of input and on error alike.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "morvid/platform/byte_stream.h"

namespace morvid::platform {
namespace {

class StandardByteStream final : public ByteStream {
 public:
  explicit StandardByteStream(std::FILE* out) : out_(out) {}
  // Reads interrupted by a signal are retried; any other failure is reported as 0, the same as end
  // of input.
  std::size_t ReadSome(char* buffer, std::size_t size) override {
    for (;;) {
      const ssize_t got = read(STDIN_FILENO, buffer, size);
      if (got < 0 && errno == EINTR) continue;
      return got > 0 ? static_cast<std::size_t>(got) : 0;
    }
  }
  bool WriteAll(std::string_view bytes) override {
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out_) == bytes.size();
    // The flush runs even after a short write, and true needs both the full write and the flush.
    return std::fflush(out_) == 0 && written;
  }

 private:
  std::FILE* out_;
};

class SocketByteStream final : public ByteStream {
 public:
  explicit SocketByteStream(int fd) : fd_(fd) {}
  // The stream owns the descriptor and closes it on destruction.
  ~SocketByteStream() override { close(fd_); }
  std::size_t ReadSome(char* buffer, std::size_t size) override {
    for (;;) {
      const ssize_t got = recv(fd_, buffer, size, 0);
      if (got < 0 && errno == EINTR) continue;
      return got > 0 ? static_cast<std::size_t>(got) : 0;
    }
  }
  bool WriteAll(std::string_view bytes) override {
    while (!bytes.empty()) {
      // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of SIGPIPE;
      // partial sends loop until every byte is out.
      const ssize_t sent = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (sent < 0 && errno == EINTR) continue;
      if (sent <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
  }

 private:
  int fd_;
};

std::string Failure(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

}  // namespace

std::unique_ptr<ByteStream> StandardStreams(std::FILE* out) { return std::make_unique<StandardByteStream>(out); }

std::unique_ptr<ByteStream> AcceptLoopbackClient(uint16_t port, void (*announce)(uint16_t, void*), void* context,
                                                 std::string* error) {
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener < 0) {
    *error = Failure("socket");
    return nullptr;
  }
  const int reuse = 1;
  setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener, 1) != 0) {
    *error = Failure(("127.0.0.1:" + std::to_string(port)).c_str());
    close(listener);
    return nullptr;
  }
  socklen_t length = sizeof address;
  // With port 0 the system picks a free port, so the bound port is read back here and that number
  // is announced.
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  if (announce != nullptr) announce(ntohs(address.sin_port), context);
  int client = -1;
  do {
    client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  } while (client < 0 && errno == EINTR);
  // The error text is taken before close(listener) can overwrite errno.
  const std::string why = client < 0 ? Failure("accept") : std::string();
  close(listener);
  if (client < 0) {
    *error = why;
    return nullptr;
  }
  const int noDelay = 1;  // one small message at a time: no coalescing delay
  setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
  return std::make_unique<SocketByteStream>(client);
}

}  // namespace morvid::platform
