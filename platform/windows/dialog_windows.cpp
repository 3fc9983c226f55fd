// Dialogs on Windows: the dialog template of the behaviour's resource id in
// the module that holds this code, run with DialogBoxParamA. Control
// notifications go to the behaviour; after each event its control states are
// written back into the controls. Behaviours that filter keys see every key
// message of their dialog first, through a message-filter hook installed for
// the time the dialog runs.
#include <windows.h>

#include <string>
#include <vector>

#include "../common/dialog_backend.h"
#include "morvid/platform/debug_output.h"
#include "morvid/platform/dialog.h"

namespace morvid::platform {
namespace {

// Window texts are read back into a buffer of this size, so a longer text comes back cut to 255
// characters plus the terminating zero.
constexpr int kTextCapacity = 256;

// This per-run record is shared by RunDialog, DialogProc and the key filter. Its window stays null
// until WM_INITDIALOG. The applying flag is set while Apply writes to the controls.
struct RunningDialog {
  DialogBehaviour* behaviour;
  HWND window = nullptr;
  bool applying = false;
};

// The dialogs running on this thread, innermost last.
thread_local std::vector<RunningDialog*> t_running;

// Finds the module that contains this function's code rather than the executable, so dialog
// templates are looked up where this code lives; the refcount flag leaves the module's load count
// unchanged.
HMODULE ThisModule() {
  HMODULE module = nullptr;
  GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCSTR>(&ThisModule), &module);
  return module;
}

std::string WindowText(HWND window) {
  char text[kTextCapacity] = {};
  GetWindowTextA(window, text, kTextCapacity);
  return text;
}

// Class names are compared without regard to case; a longer class name is cut to 15 characters and
// then does not match.
bool IsEdit(HWND control) {
  char className[16] = {};
  GetClassNameA(control, className, sizeof className);
  return lstrcmpiA(className, "Edit") == 0;
}

// Writes the behaviour's caption and control states into the dialog. Texts are set only when they
// differ from what the control shows. A state whose id has no control in the template is skipped.
void Apply(RunningDialog& dialog) {
  dialog.applying = true;
  const std::string caption = dialog.behaviour->Caption();
  if (!caption.empty() && WindowText(dialog.window) != caption) SetWindowTextA(dialog.window, caption.c_str());
  for (const ControlState& state : dialog.behaviour->Controls()) {
    HWND control = GetDlgItem(dialog.window, state.id);
    if (control == nullptr) continue;
    // A password edit keeps what the user typed; its behaviour never reports it.
    const bool password = IsEdit(control) && (GetWindowLongA(control, GWL_STYLE) & ES_PASSWORD) != 0;
    if (state.hasText) {
      if (!password && WindowText(control) != state.text) SetWindowTextA(control, state.text.c_str());
    } else {
      // A control without text is treated as a button, and its check state is sent whatever kind
      // of button it is.
      SendMessageA(control, BM_SETCHECK, state.checked ? BST_CHECKED : BST_UNCHECKED, 0);
    }
    EnableWindow(control, state.enabled ? TRUE : FALSE);
    // SW_SHOWNA shows the control without activating it, so focus stays where it is.
    ShowWindow(control, state.visible ? SW_SHOWNA : SW_HIDE);
  }
  dialog.applying = false;
}

// Hands the behaviour the texts of edits it has not seen yet, so that an
// event never acts on a stale text (not every way of changing an edit's
// text notifies the dialog).
void SyncTexts(RunningDialog& dialog) {
  for (const ControlState& state : dialog.behaviour->Controls()) {
    if (!state.hasText) continue;
    HWND control = GetDlgItem(dialog.window, state.id);
    if (control == nullptr || !IsEdit(control)) continue;
    const std::string text = WindowText(control);
    if (text != state.text) dialog.behaviour->TextChanged(state.id, text);
  }
}

// Returns 0 when focus is outside this dialog, so Enter is then reported without a control id.
uint16_t FocusedControlId(HWND window) {
  HWND focus = GetFocus();
  if (focus == nullptr || !IsChild(window, focus)) return 0;
  return static_cast<uint16_t>(GetDlgCtrlID(focus));
}

// Turns one WM_COMMAND into a behaviour call and returns its result: kDialogOpen keeps the dialog
// running, and any other value ends it. For example, clicking button 1001 gives BN_CLICKED and
// calls Click(1001).
int Command(RunningDialog& dialog, WPARAM wParam, LPARAM lParam) {
  DialogBehaviour& behaviour = *dialog.behaviour;
  const auto id = static_cast<uint16_t>(LOWORD(wParam));
  const auto code = HIWORD(wParam);
  // EN_CHANGE delivers its own new text below, so it skips the sync; every other command first
  // brings the behaviour's edit texts up to date.
  if (code != EN_CHANGE) SyncTexts(dialog);
  // Enter and Esc arrive as IDOK / IDCANCEL without a control window.
  if (lParam == 0 && (id == IDOK || id == IDCANCEL)) {
    return id == IDOK ? behaviour.Enter(FocusedControlId(dialog.window)) : behaviour.Escape();
  }
  switch (code) {
    case BN_CLICKED:
      return behaviour.Click(id);
    case EN_CHANGE:
      // For a control notification, lParam is the control's window, so the edit's current text is
      // read from it directly.
      behaviour.TextChanged(id, WindowText(reinterpret_cast<HWND>(lParam)));
      return kDialogOpen;
    case EN_KILLFOCUS:
      behaviour.FocusLost(id);
      return kDialogOpen;
    default:
      return kDialogOpen;
  }
}

INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // The RunningDialog pointer lives in DWLP_USER; it is null for messages that arrive before
  // WM_INITDIALOG stores it.
  auto* dialog = reinterpret_cast<RunningDialog*>(GetWindowLongPtrA(window, DWLP_USER));
  switch (message) {
    case WM_INITDIALOG: {
      dialog = reinterpret_cast<RunningDialog*>(lParam);
      SetWindowLongPtrA(window, DWLP_USER, lParam);
      dialog->window = window;
      dialog->behaviour->SetBoxOwner(window);
      // Open runs before the first Apply, so the controls start from the states the behaviour sets
      // up.
      dialog->behaviour->Open();
      Apply(*dialog);
      const uint16_t focus = dialog->behaviour->InitialFocus();
      if (focus != 0 && GetDlgItem(window, focus) != nullptr) {
        SetFocus(GetDlgItem(window, focus));
        // Returning FALSE after SetFocus tells the dialog manager not to set the default focus;
        // TRUE lets it choose.
        return FALSE;
      }
      return TRUE;
    }
    case WM_COMMAND: {
      // Notifications raised by Apply's own writes to the controls are dropped, so the behaviour
      // never sees them as user input.
      if (dialog == nullptr || dialog->applying) return TRUE;
      const int result = Command(*dialog, wParam, lParam);
      if (result != kDialogOpen) {
        EndDialog(window, result);
      } else if (HIWORD(wParam) != EN_CHANGE) {
        Apply(*dialog);
      }
      return TRUE;
    }
    default:
      return FALSE;
  }
}

// The innermost running dialog that holds `window`, when it filters keys.
RunningDialog* KeyFilterFor(HWND window) {
  // Walks from the innermost dialog outward. The first dialog that holds the window decides, so an
  // inner dialog that does not filter keys also keeps the key from the outer ones.
  for (auto it = t_running.rbegin(); it != t_running.rend(); ++it) {
    RunningDialog* dialog = *it;
    // A dialog whose WM_INITDIALOG has not run yet has no window and is skipped.
    if (dialog->window == nullptr) continue;
    if (dialog->window == window || IsChild(dialog->window, window)) {
      return dialog->behaviour->FiltersKeys() ? dialog : nullptr;
    }
  }
  return nullptr;
}

LRESULT CALLBACK MessageFilter(int code, WPARAM wParam, LPARAM lParam) {
  // Only messages from dialog-box loops are examined; other hook codes and non-key messages go to
  // the next hook unchanged.
  if (code == MSGF_DIALOGBOX) {
    const MSG* msg = reinterpret_cast<const MSG*>(lParam);
    const bool down = msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN;
    const bool up = msg->message == WM_KEYUP || msg->message == WM_SYSKEYUP;
    if (down || up) {
      if (RunningDialog* dialog = KeyFilterFor(msg->hwnd)) {
        const bool consumed = dialog->behaviour->KeyMessage(static_cast<uint32_t>(msg->wParam), down);
        // Apply runs after every key, consumed or not, because the key handler may have changed
        // control states.
        Apply(*dialog);
        // A nonzero return keeps the dialog manager from processing the key.
        if (consumed) return 1;
      }
    }
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace

namespace os {

// Runs a modal dialog and returns only kDialogOk or kDialogCancel. The record is pushed so that
// the key filter can find it, and the hook is set for the calling thread. Both are undone when
// DialogBoxParamA returns.
int RunDialog(HostWindowHandle owner, DialogBehaviour& behaviour) {
  RunningDialog dialog{&behaviour};
  HHOOK hook = nullptr;
  // If SetWindowsHookExA fails, hook stays null and the dialog runs without key filtering.
  if (behaviour.FiltersKeys()) hook = SetWindowsHookExA(WH_MSGFILTER, &MessageFilter, nullptr, GetCurrentThreadId());
  t_running.push_back(&dialog);
  const INT_PTR result = DialogBoxParamA(ThisModule(), MAKEINTRESOURCEA(behaviour.ResourceId()),
                                         static_cast<HWND>(owner), &DialogProc, reinterpret_cast<LPARAM>(&dialog));
  t_running.pop_back();
  if (hook != nullptr) UnhookWindowsHookEx(hook);
  // DialogBoxParamA returns -1 when it fails and 0 when the owner is not a valid window. Both
  // results are logged with the last error and reported as a cancel.
  if (result == -1 || result == 0) {
    DebugOutputF("dialog %u could not be shown (error %lu)\n", static_cast<unsigned>(behaviour.ResourceId()),
                 static_cast<unsigned long>(GetLastError()));
    return kDialogCancel;
  }
  // Any other value a behaviour ended the dialog with becomes kDialogCancel.
  return result == kDialogOk ? kDialogOk : kDialogCancel;
}

}  // namespace os

namespace {

// Only ModelessProc's WM_INITDIALOG reads this. It can live on OpenModelessDialog's stack because
// CreateDialogParamA sends WM_INITDIALOG before it returns.
struct ModelessStart {
  ModelessEvents* events;
  const WindowRect* place;
};

// Centres the window on the primary screen and changes only its position, not its size or z-order.
void Centre(HWND window) {
  RECT rect;
  GetWindowRect(window, &rect);
  const int width = rect.right - rect.left;
  const int height = rect.bottom - rect.top;
  SetWindowPos(window, nullptr, (GetSystemMetrics(SM_CXSCREEN) - width) / 2,
               (GetSystemMetrics(SM_CYSCREEN) - height) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

INT_PTR CALLBACK ModelessProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Unlike DialogProc, the value in DWLP_USER is the ModelessEvents pointer itself.
  auto* events = reinterpret_cast<ModelessEvents*>(GetWindowLongPtrA(window, DWLP_USER));
  switch (message) {
    case WM_INITDIALOG: {
      const auto* start = reinterpret_cast<const ModelessStart*>(lParam);
      SetWindowLongPtrA(window, DWLP_USER, reinterpret_cast<LONG_PTR>(start->events));
      if (start->place == nullptr) {
        Centre(window);
      } else {
        const WindowRect& r = *start->place;
        // The saved rectangle holds corners, so the size is derived: left 100 and right 500 give a
        // width of 400.
        MoveWindow(window, r.left, r.top, r.right - r.left, r.bottom - r.top, FALSE);
      }
      return TRUE;
    }
    case WM_ACTIVATE:
      if (events != nullptr) events->Activated(window, LOWORD(wParam) != WA_INACTIVE);
      return FALSE;
    case WM_CLOSE: {
      RECT rect;
      GetWindowRect(window, &rect);
      // The rectangle is read before the window is destroyed. DWLP_USER is cleared first, so
      // messages handled during DestroyWindow, WM_ACTIVATE among them, find no events and raise no
      // calls after Closed.
      SetWindowLongPtrA(window, DWLP_USER, 0);
      if (events != nullptr) events->Activated(window, false);
      if (events != nullptr) events->Closed(WindowRect{rect.left, rect.top, rect.right, rect.bottom});
      DestroyWindow(window);
      return TRUE;
    }
    default:
      return FALSE;
  }
}

}  // namespace

// Returns the dialog's HWND as an opaque pointer, or nullptr when the dialog cannot be created.
// The dialog has no owner window, and events must outlive it because only its address is kept.
void* OpenModelessDialog(uint16_t resourceId, const WindowRect* place, ModelessEvents& events) {
  ModelessStart start{&events, place};
  HWND window = CreateDialogParamA(ThisModule(), MAKEINTRESOURCEA(resourceId), nullptr, &ModelessProc,
                                   reinterpret_cast<LPARAM>(&start));
  if (window == nullptr) return nullptr;
  ShowWindow(window, SW_SHOW);
  return window;
}

void CloseModelessDialog(void* window) {
  // Closing goes through WM_CLOSE, so Closed reports the final rectangle just as when the user
  // closes the dialog; a handle that no longer names a window is ignored.
  if (window != nullptr && IsWindow(static_cast<HWND>(window))) SendMessageA(static_cast<HWND>(window), WM_CLOSE, 0, 0);
}

}  // namespace morvid::platform
