/*
 * Sends the process's standard output into a pipe whose read end a background thread reads,
 * passing each block to a caller's sink. A duplicate of the original output stays open for the
 * program's own writes. CaptureStandardOutput starts the capture, DrainStandardOutput waits for
 * pending bytes, ReleaseStandardOutput restores the output and joins the reader, and ProgramOutput
 * returns the original stream or stdout.
 */
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

#include "morvid/platform/standard_output.h"

namespace morvid::platform {
namespace {

constexpr std::size_t kReadBlock = 4096;
constexpr auto kDrainPoll = std::chrono::milliseconds(1);
constexpr uint32_t kReleaseDrainMs = 2000;

struct Capture {
  std::mutex lock;  // held while bytes are read and handed on
  std::function<void(std::string_view)> sink;
  int readFd = -1;
  int originalFd = -1;
  std::FILE* original = nullptr;
  std::thread reader;
};

std::unique_ptr<Capture> g_capture;  // set and cleared by the main thread

void ReadUntilEnd(Capture* capture) {
  char block[kReadBlock];
  for (;;) {
    pollfd ready{capture->readFd, POLLIN, 0};
    if (poll(&ready, 1, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // Holding the lock across read and sink means DrainStandardOutput sees an empty pipe only
    // after the earlier bytes were passed on.
    std::lock_guard<std::mutex> hold(capture->lock);
    const ssize_t got = read(capture->readFd, block, sizeof block);
    if (got > 0) {
      capture->sink(std::string_view(block, static_cast<std::size_t>(got)));
    } else if (got == 0 || errno != EINTR) {
      return;  // every writer closed its end
    }
  }
}

}  // namespace

std::FILE* CaptureStandardOutput(std::function<void(std::string_view bytes)> sink) {
  // Only one capture at a time: a second call returns null.
  if (g_capture != nullptr) return nullptr;
  std::fflush(stdout);
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return nullptr;
  // The original descriptor is duplicated before dup2 replaces it, so it can be restored later.
  const int original = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
  if (original < 0 || dup2(ends[1], STDOUT_FILENO) < 0) {
    if (original >= 0) close(original);
    close(ends[0]);
    close(ends[1]);
    return nullptr;
  }
  close(ends[1]);  // the standard output holds the write end now
  auto capture = std::make_unique<Capture>();
  capture->sink = std::move(sink);
  capture->readFd = ends[0];
  capture->originalFd = original;
  capture->original = fdopen(original, "w");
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
      int pending = 0;
      // Returns as soon as the pipe is empty or cannot be queried; otherwise it polls every
      // millisecond until the bound.
      if (ioctl(capture->readFd, FIONREAD, &pending) != 0 || pending == 0) return;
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
  dup2(capture->originalFd, STDOUT_FILENO);
  // join must follow the restore, because the reader stops only at end of file.
  capture->reader.join();
  close(capture->readFd);
  if (capture->original != nullptr) {
    std::fclose(capture->original);
  } else {
    close(capture->originalFd);
  }
  g_capture.reset();
}

std::FILE* ProgramOutput() {
  const Capture* capture = g_capture.get();
  return capture != nullptr && capture->original != nullptr ? capture->original : stdout;
}

}  // namespace morvid::platform
