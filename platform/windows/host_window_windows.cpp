/*
 * Passes messages, beeps, repaints and message boxes on to Win32, treating a HostWindowHandle as
 * an HWND.
 */
#include <windows.h>

#include "../common/os_backend.h"
#include "morvid/platform/host_window.h"

namespace morvid::platform {

intptr_t SendHostMessage(HostWindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  // A null window yields 0 and sends nothing; otherwise the call blocks until the window's thread
  // has handled the message.
  if (window == nullptr) return 0;
  return static_cast<intptr_t>(
      SendMessageA(static_cast<HWND>(window), message, static_cast<WPARAM>(wparam), static_cast<LPARAM>(lparam)));
}

bool PostHostMessage(HostWindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  // Returns false for a null window or when the post fails.
  if (window == nullptr) return false;
  return PostMessageA(static_cast<HWND>(window), message, static_cast<WPARAM>(wparam),
                      static_cast<LPARAM>(lparam)) != FALSE;
}

void MessageBeep(uint32_t type) { ::MessageBeep(type); }

void UpdateHostWindow(HostWindowHandle window) {
  if (window != nullptr) ::UpdateWindow(static_cast<HWND>(window));
}

namespace os {

int ShowBox(HostWindowHandle owner, const char* text, const char* caption, uint32_t style) {
  return ::MessageBoxA(static_cast<HWND>(owner), text, caption, style);
}

}  // namespace os
}  // namespace morvid::platform
