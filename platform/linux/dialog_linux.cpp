// Without a window system a dialog is answered by the host through the
// session of morvid_host.h; a host without `run_dialog` gets Cancel. The
// modeless dialog exists as a record of its place only.
#include <cstddef>
#include <string>
#include <vector>

#include "../common/dialog_backend.h"
#include "morvid/platform/debug_output.h"
#include "morvid/platform/dialog.h"
#include "morvid_host.h"

namespace morvid::platform {
namespace {

#define MORVID_FIELD_END(field) (offsetof(MorvidHostInterface, field) + sizeof(MorvidHostInterface::field))

// The dialog as the host works it: the behaviour plus the texts handed out.
struct Session {
  DialogBehaviour* behaviour;
  std::vector<ControlState> controls;  // snapshot behind the last `control` answers
  std::string caption;
  int result = kDialogOpen;
};

Session& Of(void* session) { return *static_cast<Session*>(session); }

const ControlState* Find(const std::vector<ControlState>& controls, uint32_t id) {
  for (const ControlState& control : controls) {
    if (control.id == id) return &control;
  }
  return nullptr;
}

bool Usable(const ControlState* control) { return control != nullptr && control->enabled && control->visible; }

int Finish(Session& session, int result) {
  if (session.result == kDialogOpen) session.result = result;
  return session.result;
}

uint32_t ControlCount(void* session) {
  Session& s = Of(session);
  s.controls = s.behaviour->Controls();
  return static_cast<uint32_t>(s.controls.size());
}

int Control(void* session, uint32_t index, MorvidDialogControl* out) {
  Session& s = Of(session);
  if (index == 0 || s.controls.empty()) s.controls = s.behaviour->Controls();
  if (out == nullptr || index >= s.controls.size()) return 0;
  const ControlState& control = s.controls[index];
  *out = MorvidDialogControl{control.id, control.checked ? 1 : 0, control.enabled ? 1 : 0, control.visible ? 1 : 0,
                             control.hasText ? control.text.c_str() : nullptr};
  return 1;
}

int Click(void* session, uint32_t id) {
  Session& s = Of(session);
  if (s.result != kDialogOpen) return s.result;
  if (!Usable(Find(s.behaviour->Controls(), id))) return kDialogOpen;
  return Finish(s, s.behaviour->Click(static_cast<uint16_t>(id)));
}

int SetText(void* session, uint32_t id, const char* text) {
  Session& s = Of(session);
  if (s.result != kDialogOpen) return s.result;
  const std::vector<ControlState> controls = s.behaviour->Controls();
  const ControlState* control = Find(controls, id);
  if (!Usable(control) || !control->hasText) return -1;
  s.behaviour->TextChanged(static_cast<uint16_t>(id), text != nullptr ? text : "");
  s.behaviour->FocusLost(static_cast<uint16_t>(id));
  return kDialogOpen;
}

int Key(void* session, uint32_t virtualKey, int down, uint32_t focusId) {
  Session& s = Of(session);
  if (s.result != kDialogOpen) return s.result;
  DialogBehaviour& behaviour = *s.behaviour;
  if (behaviour.FiltersKeys() && behaviour.KeyMessage(virtualKey, down != 0)) return Finish(s, kDialogOpen);
  if (down == 0) return kDialogOpen;
  if (virtualKey == kKeyEnter) return Finish(s, behaviour.Enter(static_cast<uint16_t>(focusId)));
  if (virtualKey == kKeyEscape) return Finish(s, behaviour.Escape());
  return kDialogOpen;
}

}  // namespace

namespace os {

int RunDialog(HostWindowHandle owner, DialogBehaviour& behaviour) {
  const auto* host = static_cast<const MorvidHostInterface*>(owner);
  if (host == nullptr || host->size < MORVID_FIELD_END(run_dialog) || host->run_dialog == nullptr) {
    DebugOutputF("dialog %u not shown: the host answers no dialogs (Cancel)\n",
                 static_cast<unsigned>(behaviour.ResourceId()));
    return kDialogCancel;
  }
  behaviour.SetBoxOwner(owner);
  behaviour.Open();
  Session session{&behaviour, {}, behaviour.Caption()};
  MorvidDialogSession record{sizeof(MorvidDialogSession), behaviour.ResourceId(), session.caption.c_str(), &session,
                             &ControlCount, &Control, &Click, &SetText, &Key};
  host->run_dialog(host->context, &record);
  // A host that gave up cancels: the behaviour's Cancel undoes what it changed.
  if (session.result == kDialogOpen) session.result = behaviour.Click(kControlCancel);
  return session.result == kDialogOk ? kDialogOk : kDialogCancel;
}

}  // namespace os

namespace {

// The headless modeless window: where it is, and whom to tell when it closes.
struct HeadlessWindow {
  WindowRect rect;
  ModelessEvents* events;
};

// A centred window of the dialog's nominal size on a nominal screen.
constexpr WindowRect kCentred{320, 240, 704, 528};

}  // namespace

void* OpenModelessDialog(uint16_t, const WindowRect* place, ModelessEvents& events) {
  auto* window = new HeadlessWindow{place != nullptr ? *place : kCentred, &events};
  events.Activated(window, true);
  return window;
}

void CloseModelessDialog(void* window) {
  auto* headless = static_cast<HeadlessWindow*>(window);
  if (headless == nullptr) return;
  headless->events->Activated(headless, false);
  headless->events->Closed(headless->rect);
  delete headless;
}

}  // namespace morvid::platform
