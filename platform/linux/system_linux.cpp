/*
 * Small POSIX and Linux helpers for time, process identity, errors and the environment. Each is a
 * direct system call, with a retry or fallback where the call can fail.
 */
#include <limits.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "morvid/platform/system.h"

namespace morvid::platform {

void SleepMs(uint32_t milliseconds) {
  timespec ts{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
  // nanosleep writes the remaining time back into ts, so a signal resumes the sleep instead of
  // restarting it.
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

std::string ExecutablePath() {
  std::string path(256, '\0');
  for (;;) {
    ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
    if (n < 0) return {};
    // readlink adds no terminator and truncates silently, so a result that fills the buffer may be
    // cut short; the buffer doubles, 256 then 512, until the result fits.
    if (static_cast<size_t>(n) < path.size()) {
      path.resize(static_cast<size_t>(n));
      return path;
    }
    path.resize(path.size() * 2);
  }
}

uint32_t LastSystemError() { return static_cast<uint32_t>(errno); }

std::string SystemErrorText(uint32_t code) {
  char buffer[256];
  // GNU strerror_r may return a static string instead of filling the buffer.
  const char* text = strerror_r(static_cast<int>(code), buffer, sizeof buffer);
  return text != nullptr ? std::string(text) : std::string("Unknown error");
}

uint32_t CurrentThreadId() { return static_cast<uint32_t>(syscall(SYS_gettid)); }

LocalTime CurrentLocalTime() {
  timeval now{};
  gettimeofday(&now, nullptr);
  tm parts{};
  time_t seconds = now.tv_sec;
  localtime_r(&seconds, &parts);
  // tm counts years from 1900 and months from 0; milliseconds come from the microsecond field.
  return LocalTime{parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour,
                   parts.tm_min,         parts.tm_sec,     static_cast<int>(now.tv_usec / 1000)};
}

const char* GetEnv(const char* name) { return std::getenv(name); }

std::string UserStateFolder() {
  const char* state = std::getenv("XDG_STATE_HOME");
  // Only absolute paths are accepted. XDG_STATE_HOME wins over HOME, and when neither is usable
  // the result is an empty string.
  if (state != nullptr && state[0] == '/') return std::string(state) + "/morvid";
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return std::string(home) + "/.local/state/morvid";
  return {};
}

}  // namespace morvid::platform

namespace morvid::platform {

bool SetEnv(const char* name, const char* value) { return setenv(name, value, 1) == 0; }

bool IsTerminal(std::FILE* stream) { return stream != nullptr && isatty(fileno(stream)) == 1; }

}  // namespace morvid::platform
