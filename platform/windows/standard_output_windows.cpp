#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

#include "morvid/platform/standard_output.h"

namespace morvid::platform {
namespace {

constexpr int kStdOutFd = 1;
constexpr unsigned kPipeBytes = 64 * 1024;
constexpr DWORD kReadBlock = 4096;
constexpr DWORD kReaderPollMs = 2;
constexpr auto kDrainPoll = std::chrono::milliseconds(1);
constexpr uint32_t kReleaseDrainMs = 2000;

struct Capture {
  std::mutex lock;  // held while bytes are read and handed on
  std::function<void(std::string_view)> sink;
  int readFd = -1;
  HANDLE readHandle = INVALID_HANDLE_VALUE;
  int originalFd = -1;
  std::FILE* original = nullptr;
  std::thread reader;
};

std::unique_ptr<Capture> g_capture;  // set and cleared by the main thread

// Bytes waiting in the pipe; false once every writer closed its end.
bool Pending(HANDLE pipe, DWORD* bytes) { return PeekNamedPipe(pipe, nullptr, 0, nullptr, bytes, nullptr) != 0; }

// An anonymous pipe cannot be waited on: the reader looks at it in short
// intervals and reads only what is there, so that a drain sees every byte
// either in the pipe or handed on.
void ReadUntilEnd(Capture* capture) {
  char block[kReadBlock];
  for (;;) {
    DWORD waiting = 0;
    if (!Pending(capture->readHandle, &waiting)) return;
    if (waiting == 0) {
      Sleep(kReaderPollMs);
      continue;
    }
    std::lock_guard<std::mutex> hold(capture->lock);
    DWORD got = 0;
    if (!ReadFile(capture->readHandle, block, waiting < kReadBlock ? waiting : kReadBlock, &got, nullptr)) return;
    capture->sink(std::string_view(block, got));
  }
}

}  // namespace

std::FILE* CaptureStandardOutput(std::function<void(std::string_view bytes)> sink) {
  if (g_capture != nullptr) return nullptr;
  std::fflush(stdout);
  int ends[2];
  if (_pipe(ends, kPipeBytes, _O_BINARY | _O_NOINHERIT) != 0) return nullptr;
  const int original = _dup(kStdOutFd);
  if (original < 0 || _dup2(ends[1], kStdOutFd) < 0) {
    if (original >= 0) _close(original);
    _close(ends[0]);
    _close(ends[1]);
    return nullptr;
  }
  _close(ends[1]);  // the standard output holds the write end now
  SetStdHandle(STD_OUTPUT_HANDLE, reinterpret_cast<HANDLE>(_get_osfhandle(kStdOutFd)));
  auto capture = std::make_unique<Capture>();
  capture->sink = std::move(sink);
  capture->readFd = ends[0];
  capture->readHandle = reinterpret_cast<HANDLE>(_get_osfhandle(ends[0]));
  capture->originalFd = original;
  capture->original = _fdopen(original, "w");
  // Each write reaches the reader as it happens, not when a buffer fills.
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  capture->reader = std::thread(ReadUntilEnd, capture.get());
  g_capture = std::move(capture);
  return g_capture->original;
}

void DrainStandardOutput(uint32_t boundMs) {
  std::fflush(stdout);
  Capture* capture = g_capture.get();
  if (capture == nullptr) return;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
  do {
    {
      std::lock_guard<std::mutex> hold(capture->lock);
      DWORD waiting = 0;
      if (!Pending(capture->readHandle, &waiting) || waiting == 0) return;
    }
    std::this_thread::sleep_for(kDrainPoll);
  } while (std::chrono::steady_clock::now() < deadline);
}

void ReleaseStandardOutput() {
  Capture* capture = g_capture.get();
  if (capture == nullptr) return;
  DrainStandardOutput(kReleaseDrainMs);
  if (capture->original != nullptr) std::fflush(capture->original);
  // Closing the last write end ends the reader.
  _dup2(capture->originalFd, kStdOutFd);
  SetStdHandle(STD_OUTPUT_HANDLE, reinterpret_cast<HANDLE>(_get_osfhandle(kStdOutFd)));
  capture->reader.join();
  _close(capture->readFd);
  if (capture->original != nullptr) {
    std::fclose(capture->original);
  } else {
    _close(capture->originalFd);
  }
  g_capture.reset();
}

std::FILE* ProgramOutput() {
  const Capture* capture = g_capture.get();
  return capture != nullptr && capture->original != nullptr ? capture->original : stdout;
}

}  // namespace morvid::platform
