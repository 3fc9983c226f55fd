#include <atomic>
#include <mutex>

#include "morvid/platform/host_window.h"
#include "os_backend.h"

namespace morvid::platform {
namespace {

struct HookState {
  std::mutex mutex;
  MessageBoxHook hook = nullptr;
  void* context = nullptr;
};

HookState& State() {
  static HookState state;
  return state;
}

}  // namespace

void SetMessageBoxHook(MessageBoxHook hook, void* context) {
  HookState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.hook = hook;
  s.context = context;
}

int ShowMessageBox(HostWindowHandle owner, const char* text, const char* caption, uint32_t style) {
  MessageBoxHook hook;
  void* context;
  {
    HookState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    hook = s.hook;
    context = s.context;
  }
  if (text == nullptr) text = "";
  if (caption == nullptr) caption = "";
  if (hook != nullptr) return hook(context, text, caption, style);
  return os::ShowBox(owner, text, caption, style);
}

}  // namespace morvid::platform
