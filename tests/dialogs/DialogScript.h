// Answers the driver's dialogs in tests as a user would: each dialog that is
// shown runs the next handler queued for its resource id (a dialog without a
// handler is cancelled), and every message box is recorded and answered (OK unless told otherwise).
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "morvid/platform/dialog.h"
#include "morvid/platform/host_window.h"

namespace morvid::test {

struct ShownBox {
  std::string text;
  std::string caption;
  uint32_t style;
};

class DialogScript {
 public:
  // Works an open dialog; returns the dialog's result.
  using Handler = std::function<int(platform::DialogBehaviour&)>;

  DialogScript() {
    platform::SetDialogHook(&DialogScript::Run, this);
    platform::SetMessageBoxHook(&DialogScript::Box, this);
  }
  ~DialogScript() {
    platform::SetDialogHook(nullptr, nullptr);
    platform::SetMessageBoxHook(nullptr, nullptr);
  }
  DialogScript(const DialogScript&) = delete;
  DialogScript& operator=(const DialogScript&) = delete;

  void On(uint16_t resourceId, Handler handler) { m_handlers.emplace_back(resourceId, std::move(handler)); }
  // Clicks the controls in order, then the closing button.
  void Clicks(uint16_t resourceId, std::vector<uint16_t> ids, uint16_t closing = platform::kControlOk) {
    On(resourceId, [ids, closing](platform::DialogBehaviour& dialog) {
      for (uint16_t id : ids) EXPECT_EQ(ClickUsable(dialog, id), platform::kDialogOpen) << "control " << id;
      return ClickUsable(dialog, closing);
    });
  }

  const std::vector<uint16_t>& Shown() const { return m_shown; }
  const std::vector<std::string>& Captions() const { return m_captions; }
  const std::vector<ShownBox>& Boxes() const { return m_boxes; }
  bool AllHandlersUsed() const { return m_handlers.empty(); }
  // The button every later box answers with (OK at first).
  void SetBoxAnswer(int answer) { m_boxAnswer = answer; }

  static std::optional<platform::ControlState> Control(const platform::DialogBehaviour& dialog, uint16_t id) {
    for (const platform::ControlState& state : dialog.Controls()) {
      if (state.id == id) return state;
    }
    return std::nullopt;
  }
  // Clicks like a user: a missing, hidden or disabled control cannot be clicked.
  static int ClickUsable(platform::DialogBehaviour& dialog, uint16_t id) {
    const std::optional<platform::ControlState> state = Control(dialog, id);
    EXPECT_TRUE(state.has_value()) << "no control " << id;
    if (!state || !state->enabled || !state->visible) {
      ADD_FAILURE() << "control " << id << " cannot be clicked";
      return platform::kDialogOpen;
    }
    return dialog.Click(id);
  }
  // Types the text into an edit and leaves it.
  static void Type(platform::DialogBehaviour& dialog, uint16_t id, const std::string& text) {
    dialog.TextChanged(id, text);
    dialog.FocusLost(id);
  }

 private:
  static int Run(void* context, platform::DialogBehaviour& dialog) {
    auto* self = static_cast<DialogScript*>(context);
    dialog.Open();
    self->m_shown.push_back(dialog.ResourceId());
    self->m_captions.push_back(dialog.Caption());
    for (auto it = self->m_handlers.begin(); it != self->m_handlers.end(); ++it) {
      if (it->first != dialog.ResourceId()) continue;
      Handler handler = std::move(it->second);
      self->m_handlers.erase(it);
      return handler(dialog);
    }
    return dialog.Click(platform::kControlCancel);
  }
  static int Box(void* context, const char* text, const char* caption, uint32_t style) {
    auto* self = static_cast<DialogScript*>(context);
    self->m_boxes.push_back({text, caption, style});
    return self->m_boxAnswer;
  }

  std::deque<std::pair<uint16_t, Handler>> m_handlers;
  std::vector<uint16_t> m_shown;
  std::vector<std::string> m_captions;
  std::vector<ShownBox> m_boxes;
  int m_boxAnswer = platform::kIdOk;
};

}  // namespace morvid::test
