/*
 * Thin Win32 wrappers for the platform system interface: sleeping, the executable path, error
 * codes and their text, thread ID, local time, environment variables, the per-user state folder
 * and terminal detection. Each function is one independent query or call, with no state shared
 * between them.
 */
#include <windows.h>

#include <io.h>

#include <cstdlib>

#include "morvid/platform/system.h"

namespace morvid::platform {

void SleepMs(uint32_t milliseconds) { ::Sleep(milliseconds); }

std::string ExecutablePath() {
  std::string path(MAX_PATH, '\0');
  for (;;) {
    // A truncated path comes back with n equal to the buffer size, so a 300-character path first
    // returns 260, the buffer grows to 520, and the second call returns 300.
    DWORD n = GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return {};
    if (n < path.size()) {
      path.resize(n);
      return path;
    }
    path.resize(path.size() * 2);  // truncated: grow and ask again
  }
}

uint32_t LastSystemError() { return GetLastError(); }

std::string SystemErrorText(uint32_t code) {
  char* text = nullptr;
  DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, code, 0, reinterpret_cast<LPSTR>(&text), 0, nullptr);
  std::string result = (n != 0 && text != nullptr) ? std::string(text, n) : std::string("Unknown error");
  if (text != nullptr) LocalFree(text);
  // System messages end in a line break, so "Access is denied.\r\n" comes back as "Access is
  // denied.".
  while (!result.empty() && (result.back() == '\n' || result.back() == '\r' || result.back() == ' ')) {
    result.pop_back();
  }
  return result;
}

uint32_t CurrentThreadId() { return GetCurrentThreadId(); }

LocalTime CurrentLocalTime() {
  SYSTEMTIME t{};
  GetLocalTime(&t);
  return LocalTime{t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds};
}

const char* GetEnv(const char* name) { return std::getenv(name); }

std::string UserStateFolder() {
  const char* local = std::getenv("LOCALAPPDATA");
  // An unset or empty LOCALAPPDATA gives an empty path rather than a bare "\Morvid".
  if (local == nullptr || local[0] == '\0') return {};
  return std::string(local) + "\\Morvid";
}

}  // namespace morvid::platform

namespace morvid::platform {

bool SetEnv(const char* name, const char* value) {
  // Sets both the C runtime copy that GetEnv reads and the process environment block; true only
  // when both succeed.
  return _putenv_s(name, value) == 0 && SetEnvironmentVariableA(name, value) != FALSE;
}

bool IsTerminal(std::FILE* stream) { return stream != nullptr && _isatty(_fileno(stream)) != 0; }

}  // namespace morvid::platform
