// The link back to the host: text into its output window, its service
// callback, and the end-of-debugging notification.
#pragma once
#include <cstdint>

namespace morvid {

// Host service codes of the registered callback.
enum : uint32_t {
  kServiceProgress = 2,
  kServiceRegisterPane = 3,
  kServiceCommandLine = 4,
  kServiceNextProgramRecord = 15,
};

// wParam values of the notifications sent or posted to the host window.
enum : uintptr_t {
  kNotifySerial = 3,
  kNotifyEndDebugging = 5,
  kNotifyTextIceOpen = 6,
  kNotifyTextIceClosed = 12,
};

// Formats into a 2048-byte buffer (longer texts are truncated, never
// overrun) and sends it to the host window: wParam 6 while the ICE is open,
// else 12. Nothing is sent while no window is registered.
void HostPrint(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
// HostPrint("*** Error: %s\n", text).
void HostError(const char* text);
// Calls the host's service callback; 0 when none is registered.
intptr_t HostService(uint32_t service, const void* data);
// When Terminated is set: Disconnect, then post wParam 5 to the host window.
void NotifyTermination();
// The lost-link ending, for a result kvcomm::IsLinkLost classes as
// link-level: Terminated, the line "EVal:<status>,cd:<code> " on the
// debugger output and HostError("Commdev disconnected."). Once: nothing when
// Terminated is already set. The closing NotifyTermination of the export
// then disconnects and tells the host to end debugging.
void ReportLostLink(uint32_t status, uint16_t code);
// Shows a box owned by the host window; never blocks a headless run.
int HostMessageBox(const char* text, const char* caption, uint32_t style);

}  // namespace morvid
