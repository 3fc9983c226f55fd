// Process and system services: sleep, executable path, error texts, thread
// identity, local time.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

namespace morvid::platform {

void SleepMs(uint32_t milliseconds);

// Full path of the running process's main executable, in the OS's own form
// (Windows "C:\Keil\UV4\UV4.exe", Linux "/usr/bin/morvid"). Empty on failure.
std::string ExecutablePath();

// The last error code of the calling thread (GetLastError / errno).
uint32_t LastSystemError();
// Readable text for an OS error code, without trailing line breaks.
std::string SystemErrorText(uint32_t code);

uint32_t CurrentThreadId();

struct LocalTime {
  int year, month, day, hour, minute, second, millisecond;
};
LocalTime CurrentLocalTime();

// Environment variable, or nullptr when unset.
const char* GetEnv(const char* name);

// The folder of this user where the driver may keep files it writes when the
// host's own folder is read-only: Linux "$XDG_STATE_HOME/morvid" (absolute
// values only), else "$HOME/.local/state/morvid"; Windows
// "%LOCALAPPDATA%\Morvid". Empty when the environment names none. The
// folder may not exist yet.
std::string UserStateFolder();

}  // namespace morvid::platform

namespace morvid::platform {

// Sets an environment variable of this process; false on failure.
bool SetEnv(const char* name, const char* value);

// True when the stream is an interactive terminal (a console on Windows).
bool IsTerminal(std::FILE* stream);

}  // namespace morvid::platform
