#include <windows.h>

#include <atomic>

#include "morvid/platform/interrupt.h"

namespace morvid::platform {
namespace {

// How long a close, log-off or shut-down event waits for the clean-up: the
// system ends the process 5 s after such an event anyway.
constexpr DWORD kCloseGraceMs = 4500;
constexpr int kNone = -1;

std::atomic<int> g_caught{kNone};  // the first console event caught
HANDLE g_released = nullptr;       // set when the catcher goes
bool g_installed = false;

BOOL WINAPI OnConsoleEvent(DWORD event) {
  int none = kNone;
  g_caught.compare_exchange_strong(none, static_cast<int>(event));
  const bool closing = event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT;
  if (closing && g_released != nullptr) WaitForSingleObject(g_released, kCloseGraceMs);
  return TRUE;
}

}  // namespace

InterruptCatcher::InterruptCatcher() {
  g_caught = kNone;
  // One event for the life of the process: a close handler may still be
  // waiting on it while a catcher goes.
  if (g_released == nullptr) g_released = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (g_released != nullptr) ResetEvent(g_released);
  g_installed = SetConsoleCtrlHandler(&OnConsoleEvent, TRUE) != FALSE;
}

InterruptCatcher::~InterruptCatcher() {
  if (g_installed) SetConsoleCtrlHandler(&OnConsoleEvent, FALSE);
  if (g_released != nullptr) SetEvent(g_released);
}

const char* InterruptCatcher::Caught() const {
  switch (g_caught.load()) {
    case kNone: return nullptr;
    case CTRL_C_EVENT: return "Ctrl+C";
    case CTRL_BREAK_EVENT: return "Ctrl+Break";
    case CTRL_CLOSE_EVENT: return "console close";
    case CTRL_LOGOFF_EVENT: return "log-off";
    case CTRL_SHUTDOWN_EVENT: return "shut-down";
    default: return "a console event";
  }
}

}  // namespace morvid::platform
