// The modeless dialog of the extension menu (5001): it remembers where it was
// when the user closed it and tells the host while it is the active window.
#include "CoreState.h"
#include "TargetSettings.h"
#include "morvid/platform/dialog.h"

namespace morvid {
namespace {

constexpr uint16_t kModelessDialogId = 5001;
// Marks a descriptor whose rect holds no saved position.
constexpr int32_t kCentre = -1;

class ModelessDialog : public platform::ModelessEvents {
 public:
  void Open(MorvidDialogDescriptor* descriptor) {
    // Only one window exists at a time: while one is open, a second Open keeps that window and its
    // descriptor unchanged.
    if (m_window != nullptr) return;
    m_descriptor = descriptor;
    const platform::WindowRect stored{descriptor->rect[0], descriptor->rect[1], descriptor->rect[2],
                                      descriptor->rect[3]};
    // The rectangle is passed only when a position was stored, so a rect starting at -1 opens with
    // the platform's own placement.
    m_window = platform::OpenModelessDialog(kModelessDialogId, stored.left == kCentre ? nullptr : &stored, *this);
    descriptor->window = m_window;
  }

  void Close() {
    if (m_window != nullptr) platform::CloseModelessDialog(m_window);
    m_window = nullptr;
  }

  // Writes the final rectangle back into the descriptor, so the next Open puts the window where
  // the user left it, and marks the descriptor as having no window.
  void Closed(const platform::WindowRect& rect) override {
    if (m_descriptor != nullptr) {
      m_descriptor->rect[0] = rect.left;
      m_descriptor->rect[1] = rect.top;
      m_descriptor->rect[2] = rect.right;
      m_descriptor->rect[3] = rect.bottom;
      m_descriptor->window = nullptr;
    }
    m_window = nullptr;
  }

  void Activated(void* window, bool active) override {
    // The host's slot may be absent; when present, it holds this window while it is active and
    // null after it is deactivated.
    void** slot = Core().host.activeDialogSlot.load();
    if (slot != nullptr) *slot = active ? window : nullptr;
  }

 private:
  MorvidDialogDescriptor* m_descriptor = nullptr;
  void* m_window = nullptr;
};

ModelessDialog& Dialog() {
  static ModelessDialog dialog;
  return dialog;
}

}  // namespace

void OpenModelessDialog(MorvidDialogDescriptor* descriptor) {
  if (descriptor != nullptr) Dialog().Open(descriptor);
}

void CloseModelessDialog(MorvidDialogDescriptor* descriptor) {
  if (descriptor == nullptr) return;
  Dialog().Close();
  descriptor->window = nullptr;
}

}  // namespace morvid
