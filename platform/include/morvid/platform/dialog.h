// Dialogs: a dialog's behaviour lives in portable code (a DialogBehaviour);
// the platform shows it. On Windows the dialog is built from the dialog
// template of the same resource id in the module that holds this code and
// run with the Win32 dialog functions; the controls' notifications go to the
// behaviour and its control states go back to the controls. Without a window
// system the host answers the dialog through its MorvidHostInterface
// (morvid_host.h, `run_dialog`); a host that offers no way to answer gets
// Cancel for every dialog and nothing changes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "morvid/platform/host_window.h"

namespace morvid::platform {

// Results of a modal dialog; 0 means "still open" where an event answers.
enum : int { kDialogOpen = 0, kDialogOk = 1, kDialogCancel = 2 };

// Control ids of the two standard push buttons.
enum : uint16_t { kControlOk = 1, kControlCancel = 2 };

// Virtual key codes the behaviours look at (Win32 values).
enum : uint32_t { kKeyTab = 0x09, kKeyEnter = 0x0D, kKeyControl = 0x11, kKeyEscape = 0x1B, kKeyF12 = 0x7B };

struct ControlState {
  uint16_t id = 0;
  bool checked = false;
  bool enabled = true;
  bool visible = true;
  bool hasText = false;  // `text` is the control's text (edits, static texts)
  std::string text;
};

class DialogBehaviour {
 public:
  virtual ~DialogBehaviour() = default;

  // The dialog template's resource id.
  virtual uint16_t ResourceId() const = 0;
  // Sets the opening state; called once before the dialog is shown.
  virtual void Open() = 0;
  // The caption the dialog shows; empty keeps the template's caption.
  virtual std::string Caption() const = 0;
  // Every control whose state the behaviour owns, in its current state.
  virtual std::vector<ControlState> Controls() const = 0;
  // The control that has the focus when the dialog opens, 0 for the default.
  virtual uint16_t InitialFocus() const { return 0; }

  // A button or box was clicked (also OK and Cancel). Returns kDialogOpen or
  // the result that ends the dialog.
  virtual int Click(uint16_t id) = 0;
  // The user changed an edit's text.
  virtual void TextChanged(uint16_t id, const std::string& text) = 0;
  // An edit lost the focus.
  virtual void FocusLost(uint16_t id) { (void)id; }
  // Enter with `focusId` focused. The default presses OK.
  virtual int Enter(uint16_t focusId) { (void)focusId; return Click(kControlOk); }
  // Esc. The default presses Cancel.
  virtual int Escape() { return Click(kControlCancel); }
  // True when the behaviour sees every key message before normal dialog
  // processing (KeyMessage).
  virtual bool FiltersKeys() const { return false; }
  // A key went down or up; true when the message is consumed.
  virtual bool KeyMessage(uint32_t virtualKey, bool down) { (void)virtualKey; (void)down; return false; }

  // The window message boxes of the behaviour belong to: the dialog itself
  // on Windows, the host window elsewhere. Set by whoever shows the dialog.
  void SetBoxOwner(HostWindowHandle owner) { boxOwner_ = owner; }
  HostWindowHandle BoxOwner() const { return boxOwner_; }

 private:
  HostWindowHandle boxOwner_ = nullptr;
};

// Shows the dialog modally, owned by `owner` (may be null), and returns its
// result: kDialogOk, kDialogCancel, or kDialogCancel when it cannot be shown.
int RunModalDialog(HostWindowHandle owner, DialogBehaviour& behaviour);

// Test and headless hook: while set, RunModalDialog calls it instead of
// showing the dialog (the hook calls Open and works the behaviour itself).
// Pass null to remove.
using DialogHook = int (*)(void* context, DialogBehaviour& behaviour);
void SetDialogHook(DialogHook hook, void* context);

// A modeless dialog's screen rectangle.
struct WindowRect {
  int32_t left, top, right, bottom;
};

// What a modeless dialog reports to its owner.
class ModelessEvents {
 public:
  virtual ~ModelessEvents() = default;
  // The user closed the window; `rect` is its last screen rectangle. The
  // window is destroyed after this returns.
  virtual void Closed(const WindowRect& rect) = 0;
  // The window was activated (true) or deactivated (false).
  virtual void Activated(void* window, bool active) = 0;
};

// Creates the modeless dialog of `resourceId` without a parent, centred when
// `place` is null, else moved to `*place`. Returns its window (never a null
// handle on success), or null when it cannot be created.
void* OpenModelessDialog(uint16_t resourceId, const WindowRect* place, ModelessEvents& events);
// Sends the window the close message (its rectangle is reported through
// Closed) and destroys it.
void CloseModelessDialog(void* window);

}  // namespace morvid::platform
