// Works real Windows dialogs in tests: a thread timer, dispatched by whichever
// modal loop runs, waits for a top-level dialog of a given caption and then
// runs the next step on it. A dialog that does not come up in time is
// cancelled, so a broken dialog fails the test instead of hanging it.
#pragma once
#include <windows.h>

#include <deque>
#include <functional>
#include <string>

#include <gtest/gtest.h>

namespace morvid::test {

class WindowScript {
 public:
  using Action = std::function<void(HWND)>;
  static constexpr UINT kTickMs = 10;
  static constexpr int kPatienceTicks = 500;

  WindowScript() {
    s_active = this;
    m_timer = SetTimer(nullptr, 0, kTickMs, &WindowScript::Tick);
  }
  ~WindowScript() {
    KillTimer(nullptr, m_timer);
    s_active = nullptr;
  }
  WindowScript(const WindowScript&) = delete;
  WindowScript& operator=(const WindowScript&) = delete;

  void Then(const std::string& caption, Action action) { m_steps.push_back({caption, std::move(action)}); }
  bool Done() const { return m_steps.empty(); }

  static HWND Item(HWND dialog, int id) { return GetDlgItem(dialog, id); }
  static void Click(HWND dialog, int id) {
    HWND control = GetDlgItem(dialog, id);
    ASSERT_NE(control, nullptr) << "no control " << id;
    SendMessageA(control, BM_CLICK, 0, 0);
  }
  static void Type(HWND dialog, int id, const char* text) { SetDlgItemTextA(dialog, id, text); }
  static std::string Text(HWND window) {
    char text[256] = {};
    GetWindowTextA(window, text, sizeof text);
    return text;
  }
  static bool Visible(HWND control) { return (GetWindowLongA(control, GWL_STYLE) & WS_VISIBLE) != 0; }
  static bool Checked(HWND control) { return SendMessageA(control, BM_GETCHECK, 0, 0) == BST_CHECKED; }

 private:
  struct Step {
    std::string caption;
    Action action;
  };

  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    WindowScript* self = s_active;
    if (self == nullptr) return;
    if (self->m_givenUp) {
      EnumThreadWindows(GetCurrentThreadId(), &WindowScript::CancelDialog, 0);
      return;
    }
    if (self->m_steps.empty()) return;
    HWND dialog = FindWindowA(MAKEINTATOM(32770), self->m_steps.front().caption.c_str());
    if (dialog == nullptr || !IsWindowVisible(dialog)) {
      if (++self->m_waited > kPatienceTicks) self->GiveUp();
      return;
    }
    self->m_waited = 0;
    Step step = std::move(self->m_steps.front());
    self->m_steps.pop_front();  // a step may open a dialog the next step works
    step.action(dialog);
  }

  void GiveUp() {
    ADD_FAILURE() << "no dialog \"" << m_steps.front().caption << "\" came up";
    m_steps.clear();
    m_givenUp = true;
  }
  // Presses the dialog's Cancel button (Esc may be ignored by a dialog), or
  // the OK button of a box without one.
  static BOOL CALLBACK CancelDialog(HWND window, LPARAM) {
    for (int id : {IDCANCEL, IDOK}) {
      if (HWND button = GetDlgItem(window, id)) {
        PostMessageA(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
        break;
      }
    }
    return TRUE;
  }

  static inline WindowScript* s_active = nullptr;
  UINT_PTR m_timer = 0;
  int m_waited = 0;
  bool m_givenUp = false;
  std::deque<Step> m_steps;
};

}  // namespace morvid::test
