/*
 * Carries driver output and events back to the host. Formatted text goes to the registered window,
 * tagged by whether the ICE is open. Service requests go through the host's callback. A lost link
 * is reported once, leaving NotifyTermination to disconnect and tell the host to end debugging.
 */
#include "HostLink.h"

#include <cstdarg>
#include <cstdio>

#include "CoreState.h"
#include "IceSession.h"
#include "morvid/platform/debug_output.h"
#include "morvid/platform/host_window.h"

namespace morvid {

constexpr size_t kHostTextCapacity = 2048;

void HostPrint(const char* format, ...) {
  char text[kHostTextCapacity];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);

  CoreState& core = Core();
  void* window = core.host.window.load();
  if (window == nullptr) return;
  uintptr_t kind = core.iceOpen.load() ? kNotifyTextIceOpen : kNotifyTextIceClosed;
  platform::SendHostMessage(window, core.host.messageId.load(), kind, reinterpret_cast<intptr_t>(text));
}

void HostError(const char* text) { HostPrint("*** Error: %s\n", text); }

intptr_t HostService(uint32_t service, const void* data) {
  MorvidHostCallback callback = Core().host.callback.load();
  if (callback == nullptr) return 0;
  // The callback takes a non-const pointer, so const is cast away.
  return callback(service, const_cast<void*>(data));
}

void NotifyTermination() {
  CoreState& core = Core();
  // This returns at once unless a termination was flagged first, for example by ReportLostLink.
  if (!core.terminated.load()) return;
  Disconnect();
  platform::PostHostMessage(core.host.window.load(), core.host.messageId.load(), kNotifyEndDebugging, 0);
}

void ReportLostLink(uint32_t status, uint16_t code) {
  // exchange sets Terminated and returns its previous value, so only the first failure that gets
  // here writes the lines; every later one returns.
  if (Core().terminated.exchange(true)) return;
  char line[64];
  std::snprintf(line, sizeof line, "EVal:%d,cd:%d ", static_cast<int>(status), static_cast<int>(code));
  platform::DebugOutput(line);
  HostError("Commdev disconnected.");
}

int HostMessageBox(const char* text, const char* caption, uint32_t style) {
  return platform::ShowMessageBox(Core().host.window.load(), text, caption, style);
}

}  // namespace morvid
