// winsock2.h before windows.h, which would otherwise bring the older winsock.h.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <climits>

#include "morvid/platform/byte_stream.h"
#include "morvid/platform/system.h"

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

// One reader thread and one writer thread use the socket at once: Winsock
// allows a blocking recv and a blocking send on one socket concurrently.
class SocketByteStream final : public ByteStream {
 public:
  explicit SocketByteStream(SOCKET socket) : socket_(socket) {}
  ~SocketByteStream() override { closesocket(socket_); }
  std::size_t ReadSome(char* buffer, std::size_t size) override {
    const int got = recv(socket_, buffer, static_cast<int>(size < INT_MAX ? size : INT_MAX), 0);
    return got > 0 ? static_cast<std::size_t>(got) : 0;
  }
  bool WriteAll(std::string_view bytes) override {
    while (!bytes.empty()) {
      const int part = static_cast<int>(bytes.size() < INT_MAX ? bytes.size() : INT_MAX);
      const int sent = send(socket_, bytes.data(), part, 0);
      if (sent <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
  }

 private:
  SOCKET socket_;
};

// The reasons a user can act on, in the words the Linux build reports;
// others in the system's text (which not every system has for socket codes).
std::string Reason(int code) {
  switch (code) {
    case WSAEADDRINUSE:
      return "Address already in use";
    case WSAEACCES:
      return "Permission denied (the port is reserved, or held exclusively by another program)";
    case WSAEADDRNOTAVAIL:
      return "Cannot assign requested address";
    case WSAEMFILE:
      return "Too many open sockets";
    case WSAENOBUFS:
      return "No buffer space available";
    case WSASYSNOTREADY:
    case WSAVERNOTSUPPORTED:
      return "Winsock 2.2 is not available";
    default:
      return SystemErrorText(static_cast<uint32_t>(code)) + " (error " + std::to_string(code) + ")";
  }
}

std::string Failure(const std::string& what, int code) { return what + ": " + Reason(code); }

// Winsock is started once per process and left running until it ends.
int StartWinsock() {
  static const int result = [] {
    WSADATA data{};
    return WSAStartup(MAKEWORD(2, 2), &data);
  }();
  return result;
}

}  // namespace

std::unique_ptr<ByteStream> StandardStreams(std::FILE* out) { return std::make_unique<StandardByteStream>(out); }

std::unique_ptr<ByteStream> AcceptLoopbackClient(uint16_t port, void (*announce)(uint16_t, void*), void* context,
                                                 std::string* error) {
  if (const int started = StartWinsock(); started != 0) {
    *error = Failure("socket support", started);
    return nullptr;
  }
  // Not inherited: a process started later (a gang worker) must not keep
  // the client's connection open after morvid ends it.
  const SOCKET listener =
      WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
  if (listener == INVALID_SOCKET) {
    *error = Failure("socket", WSAGetLastError());
    return nullptr;
  }
  // Exclusive: without it Windows lets a second program bind a port already
  // in use (SO_REUSEADDR here would even take it over).
  const BOOL exclusive = TRUE;
  setsockopt(listener, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive), sizeof exclusive);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener, 1) != 0) {
    *error = Failure("127.0.0.1:" + std::to_string(port), WSAGetLastError());
    closesocket(listener);
    return nullptr;
  }
  int length = sizeof address;
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  if (announce != nullptr) announce(ntohs(address.sin_port), context);
  const SOCKET client = accept(listener, nullptr, nullptr);
  const std::string why = client == INVALID_SOCKET ? Failure("accept", WSAGetLastError()) : std::string();
  closesocket(listener);
  if (client == INVALID_SOCKET) {
    *error = why;
    return nullptr;
  }
  SetHandleInformation(reinterpret_cast<HANDLE>(client), HANDLE_FLAG_INHERIT, 0);
  const BOOL noDelay = TRUE;  // one small message at a time: no coalescing delay
  setsockopt(client, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay), sizeof noDelay);
  return std::make_unique<SocketByteStream>(client);
}

}  // namespace morvid::platform
