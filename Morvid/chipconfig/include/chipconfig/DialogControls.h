// The controls of a dialog as its behaviour sees them: kind, text, and the
// checked / enabled / visible state the platform mirrors into the real
// controls. Radio buttons belong to a group (the option byte they set) and
// check each other off.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "morvid/platform/dialog.h"

namespace chipconfig {

enum class ControlKind : uint8_t { kButton, kCheckBox, kRadio, kEdit, kStatic, kGroupBox };

struct DialogControl {
  uint16_t id = 0;
  ControlKind kind = ControlKind::kButton;
  uint16_t group = 0;  // radios: the group they belong to
  morvid::platform::ControlState state;
};

class DialogControls {
 public:
  // Adds a control; later calls with the same id replace nothing (first wins).
  DialogControl& Add(uint16_t id, ControlKind kind, const std::string& text = {}, uint16_t group = 0);

  DialogControl* Find(uint16_t id);
  const DialogControl* Find(uint16_t id) const;
  bool Has(uint16_t id) const { return Find(id) != nullptr; }

  bool Checked(uint16_t id) const;
  // Unknown ids are ignored by every setter.
  void SetChecked(uint16_t id, bool checked);
  void SetEnabled(uint16_t id, bool enabled);
  void SetEnabled(std::initializer_list<uint16_t> ids, bool enabled);
  void SetVisible(uint16_t id, bool visible);
  void SetVisible(std::initializer_list<uint16_t> ids, bool visible);
  void SetText(uint16_t id, const std::string& text);
  std::string Text(uint16_t id) const;
  // Checks `id` and clears every other radio of its group.
  void CheckRadio(uint16_t id);
  // Clears every radio of `group`.
  void ClearGroup(uint16_t group);

  std::vector<morvid::platform::ControlState> States() const;

 private:
  std::vector<DialogControl> m_controls;
};

// A number typed into an edit: the first 19 characters read as an unsigned
// decimal number; text that is not a number gives 0. `valid` is false for
// such text.
struct TypedNumber {
  uint64_t value;
  bool valid;
};
TypedNumber ReadTypedNumber(const std::string& text);

}  // namespace chipconfig
