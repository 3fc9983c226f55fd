// A message-only window stands for the debugger's window: sent messages reach
// its procedure at once; posted ones wait in the thread's queue and are
// taken out by Pump.
#include <windows.h>

#include "../TestHost.h"

namespace morvid::test {
namespace {

constexpr char kClassName[] = "MorvidTestHostWindow";

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == TestHost::kMessageId) {
    auto* host = reinterpret_cast<TestHost*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (host != nullptr) host->RecordMessage(message, static_cast<uintptr_t>(wparam), lparam, false);
    return 0;
  }
  return DefWindowProcA(window, message, wparam, lparam);
}

}  // namespace

void TestHost::CreateWindowBackend() {
  WNDCLASSA windowClass{};
  windowClass.lpfnWndProc = &WindowProc;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.lpszClassName = kClassName;
  RegisterClassA(&windowClass);
  HWND window = CreateWindowExA(0, kClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, windowClass.hInstance,
                                nullptr);
  SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  backend_ = window;
}

void TestHost::DestroyWindowBackend() { DestroyWindow(static_cast<HWND>(backend_)); }

void* TestHost::Window() { return backend_; }

void TestHost::Pump() {
  HWND window = static_cast<HWND>(backend_);
  MSG message;
  while (PeekMessageA(&message, window, 0, 0, PM_REMOVE)) {
    if (message.message == kMessageId) {
      RecordMessage(message.message, static_cast<uintptr_t>(message.wParam), message.lParam, true);
    } else {
      DispatchMessageA(&message);
    }
  }
}

}  // namespace morvid::test
