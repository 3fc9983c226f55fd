/*
 * Runs a modal dialog through an installed hook, else through the OS backend.
 */
#include "callback_slot.h"
#include "dialog_backend.h"
#include "morvid/platform/dialog.h"

namespace morvid::platform {
namespace {

CallbackSlot<DialogHook>& Hook() {
  static CallbackSlot<DialogHook> hook;
  return hook;
}

}  // namespace

void SetDialogHook(DialogHook hook, void* context) { Hook().Set(hook, context); }

int RunModalDialog(HostWindowHandle owner, DialogBehaviour& behaviour) {
  const auto [hook, context] = Hook().Get();
  if (hook != nullptr) {
    // The hook receives no owner argument, so the behaviour is given it first.
    behaviour.SetBoxOwner(owner);
    return hook(context, behaviour);
  }
  return os::RunDialog(owner, behaviour);
}

}  // namespace morvid::platform
