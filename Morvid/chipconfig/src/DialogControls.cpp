/*
 * Keeps a dialog's controls in a vector, found by id with a linear scan, each holding the platform
 * state that States hands over in insertion order. Setters on an unknown id do nothing, and
 * readers then give false or empty text. CheckRadio checks one radio and unchecks the rest of its
 * group. ReadTypedNumber turns the leading digits of an edit's text into a number.
 */
#include "chipconfig/DialogControls.h"

#include <cctype>

namespace chipconfig {
namespace {

// Nineteen decimal digits always fit in 64 bits, so the digit loop cannot overflow; leading spaces
// count toward the 19.
constexpr std::size_t kTypedNumberDigits = 19;

}  // namespace

DialogControl& DialogControls::Add(uint16_t id, ControlKind kind, const std::string& text, uint16_t group) {
  // A repeated id returns the first control unchanged and ignores the new kind, text and group.
  // The returned reference, like any pointer from Find, lasts only until a later Add grows the
  // vector.
  if (DialogControl* existing = Find(id)) return *existing;
  DialogControl control;
  control.id = id;
  control.kind = kind;
  control.group = group;
  control.state.id = id;
  // Only edit and static controls report text.
  control.state.hasText = kind == ControlKind::kEdit || kind == ControlKind::kStatic;
  control.state.text = text;
  m_controls.push_back(control);
  return m_controls.back();
}

DialogControl* DialogControls::Find(uint16_t id) {
  for (DialogControl& control : m_controls) {
    if (control.id == id) return &control;
  }
  return nullptr;
}

const DialogControl* DialogControls::Find(uint16_t id) const {
  for (const DialogControl& control : m_controls) {
    if (control.id == id) return &control;
  }
  return nullptr;
}

bool DialogControls::Checked(uint16_t id) const {
  const DialogControl* control = Find(id);
  return control != nullptr && control->state.checked;
}

void DialogControls::SetChecked(uint16_t id, bool checked) {
  if (DialogControl* control = Find(id)) control->state.checked = checked;
}

void DialogControls::SetEnabled(uint16_t id, bool enabled) {
  if (DialogControl* control = Find(id)) control->state.enabled = enabled;
}

void DialogControls::SetEnabled(std::initializer_list<uint16_t> ids, bool enabled) {
  for (uint16_t id : ids) SetEnabled(id, enabled);
}

void DialogControls::SetVisible(uint16_t id, bool visible) {
  if (DialogControl* control = Find(id)) control->state.visible = visible;
}

void DialogControls::SetVisible(std::initializer_list<uint16_t> ids, bool visible) {
  for (uint16_t id : ids) SetVisible(id, visible);
}

void DialogControls::SetText(uint16_t id, const std::string& text) {
  if (DialogControl* control = Find(id)) control->state.text = text;
}

std::string DialogControls::Text(uint16_t id) const {
  const DialogControl* control = Find(id);
  return control != nullptr ? control->state.text : std::string();
}

void DialogControls::CheckRadio(uint16_t id) {
  DialogControl* chosen = Find(id);
  // Ids of non-radio controls are ignored, so a checkbox never clears a group.
  if (chosen == nullptr || chosen->kind != ControlKind::kRadio) return;
  ClearGroup(chosen->group);
  chosen->state.checked = true;
}

void DialogControls::ClearGroup(uint16_t group) {
  for (DialogControl& control : m_controls) {
    if (control.kind == ControlKind::kRadio && control.group == group) control.state.checked = false;
  }
}

std::vector<morvid::platform::ControlState> DialogControls::States() const {
  std::vector<morvid::platform::ControlState> states;
  states.reserve(m_controls.size());
  for (const DialogControl& control : m_controls) states.push_back(control.state);
  return states;
}

TypedNumber ReadTypedNumber(const std::string& text) {
  // "  42kg" gives {42, true}; text with no digit after its leading spaces gives {0, false}.
  const std::string head = text.substr(0, kTypedNumberDigits);
  std::size_t i = 0;
  while (i < head.size() && std::isspace(static_cast<unsigned char>(head[i]))) ++i;
  if (i == head.size() || !std::isdigit(static_cast<unsigned char>(head[i]))) return {0, false};
  uint64_t value = 0;
  for (; i < head.size() && std::isdigit(static_cast<unsigned char>(head[i])); ++i) {
    value = value * 10 + static_cast<uint64_t>(head[i] - '0');
  }
  return {value, true};
}

}  // namespace chipconfig
