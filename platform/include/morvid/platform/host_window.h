// Messages to the debugger's window, message boxes and beeps.
//
// The host hands the driver an opaque window handle (AG_Init 0x030A). On
// Windows it is an HWND and these calls are SendMessageA / PostMessageA /
// MessageBoxA / MessageBeep / UpdateWindow. Elsewhere it points to a
// MorvidHostInterface record (morvid_host.h) whose functions are called.
//
// Contract common to every backend:
//  - A null handle is allowed: sends return 0, posts return false, boxes are
//    answered as below, nothing is dereferenced.
//  - Calls are made on the calling thread; no lock is taken here.
//  - Message boxes never block a test or a headless run: when a box hook is
//    installed (SetMessageBoxHook) it answers instead of the system; without a
//    hook and without a way to show the box, the box text goes to the debug
//    output and the default button's result is returned.
#pragma once
#include <cstdint>

namespace morvid::platform {

using HostWindowHandle = void*;

// Styles and results of message boxes (numeric values of the Win32 constants).
enum : uint32_t {
  kBoxOk = 0x0,
  kBoxOkCancel = 0x1,
  kBoxYesNo = 0x4,
  kBoxIconError = 0x10,
  kBoxIconWarning = 0x30,
  kBoxIconInfo = 0x40,
};
enum : int { kIdOk = 1, kIdCancel = 2, kIdYes = 6, kIdNo = 7 };

// Sends synchronously: returns when the host has handled the message.
intptr_t SendHostMessage(HostWindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam);
// Queues the message and returns at once; false when it could not be queued.
bool PostHostMessage(HostWindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam);
// Modal box owned by `owner` (may be null). Returns kIdOk, kIdCancel, ...
int ShowMessageBox(HostWindowHandle owner, const char* text, const char* caption, uint32_t style);
void MessageBeep(uint32_t type);
// Asks the host window to repaint now.
void UpdateHostWindow(HostWindowHandle window);

// Test and headless hook: while set, every ShowMessageBox calls it instead of
// showing a box. Pass null to remove. Not thread-safe against concurrent boxes.
using MessageBoxHook = int (*)(void* context, const char* text, const char* caption, uint32_t style);
void SetMessageBoxHook(MessageBoxHook hook, void* context);

}  // namespace morvid::platform
