/*
 * Shows a message box through an installed hook with its context, or through the OS backend when
 * none is set.
 */
#include "callback_slot.h"
#include "morvid/platform/host_window.h"
#include "os_backend.h"

namespace morvid::platform {
namespace {

CallbackSlot<MessageBoxHook>& Hook() {
  static CallbackSlot<MessageBoxHook> hook;
  return hook;
}

}  // namespace

void SetMessageBoxHook(MessageBoxHook hook, void* context) { Hook().Set(hook, context); }

int ShowMessageBox(HostWindowHandle owner, const char* text, const char* caption, uint32_t style) {
  const auto [hook, context] = Hook().Get();
  // Null text and caption become empty strings, so neither hook nor backend receives null.
  if (text == nullptr) text = "";
  if (caption == nullptr) caption = "";
  if (hook != nullptr) return hook(context, text, caption, style);
  return os::ShowBox(owner, text, caption, style);
}

}  // namespace morvid::platform
