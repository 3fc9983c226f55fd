// Without a window system the host's "window handle" is a MorvidHostInterface
// record owned by the host (morvid_host.h).
#include <cstddef>

#include "../common/default_button.h"
#include "../common/os_backend.h"
#include "morvid/platform/debug_output.h"
#include "morvid/platform/host_window.h"
#include "morvid_host.h"

namespace morvid::platform {
namespace {

// The record, or null when the handle is null or too small to hold `field`.
const MorvidHostInterface* Host(HostWindowHandle window, size_t fieldEnd) {
  auto* host = static_cast<const MorvidHostInterface*>(window);
  if (host == nullptr || host->size < fieldEnd) return nullptr;
  return host;
}

#define MORVID_FIELD_END(field) (offsetof(MorvidHostInterface, field) + sizeof(MorvidHostInterface::field))

}  // namespace

intptr_t SendHostMessage(HostWindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  const MorvidHostInterface* host = Host(window, MORVID_FIELD_END(send));
  if (host == nullptr || host->send == nullptr) return 0;
  return host->send(host->context, message, wparam, lparam);
}

bool PostHostMessage(HostWindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  const MorvidHostInterface* host = Host(window, MORVID_FIELD_END(post));
  if (host == nullptr || host->post == nullptr) return false;
  return host->post(host->context, message, wparam, lparam) != 0;
}

void MessageBeep(uint32_t type) {
  (void)type;  // no owner window to route it through; beeps are silent here
}

void UpdateHostWindow(HostWindowHandle window) {
  const MorvidHostInterface* host = Host(window, MORVID_FIELD_END(update));
  if (host != nullptr && host->update != nullptr) host->update(host->context);
}

namespace os {

int ShowBox(HostWindowHandle owner, const char* text, const char* caption, uint32_t style) {
  const MorvidHostInterface* host = Host(owner, MORVID_FIELD_END(message_box));
  if (host != nullptr && host->message_box != nullptr) {
    return host->message_box(host->context, text, caption, style);
  }
  DebugOutputF("[%s] %s\n", caption, text);
  return DefaultButtonResult(style);
}

}  // namespace os
}  // namespace morvid::platform
