/*
 * Runs the Flash Download Setup dialog as three check boxes, each tied to one bit of the option
 * block's download word. Open snapshots the word and builds the controls from it. Each box click
 * flips its control and writes its bit into the options at once. OK keeps the word; Cancel
 * restores the snapshot.
 */
#include "FlashDownloadSetupDialog.h"

namespace morvid {
namespace {

struct FunctionBox {
  uint16_t id;
  const char* text;
  uint32_t bit;
};
constexpr FunctionBox kBoxes[] = {
    {kEraseFlashBox, "Erase Flash", kOptionErase},
    {kProgramFlashBox, "Program Flash", kOptionProgram},
    {kVerifyFlashBox, "Verify Flash", kOptionVerify},
};

}  // namespace

void FlashDownloadSetupDialog::Open() {
  // Taken before any click changes the word; it is the value Cancel writes back.
  m_opening = m_options.DownloadOptions();
  m_controls = chipconfig::DialogControls();
  m_controls.Add(platform::kControlOk, chipconfig::ControlKind::kButton, "OK");
  m_controls.Add(platform::kControlCancel, chipconfig::ControlKind::kButton, "Cancel");
  for (const FunctionBox& box : kBoxes) {
    m_controls.Add(box.id, chipconfig::ControlKind::kCheckBox, box.text).state.checked = (m_opening & box.bit) != 0;
  }
}

int FlashDownloadSetupDialog::Click(uint16_t id) {
  if (id == platform::kControlOk) return platform::kDialogOk;
  if (id == platform::kControlCancel) {
    m_options.SetDownloadOptions(m_opening);
    return platform::kDialogCancel;
  }
  for (const FunctionBox& box : kBoxes) {
    if (box.id != id) continue;
    const bool checked = !m_controls.Checked(id);
    m_controls.SetChecked(id, checked);
    // The word is re-read on each click and only this box's bit is rewritten, so the other bits
    // keep their current values.
    const uint32_t cleared = m_options.DownloadOptions() & ~box.bit;
    m_options.SetDownloadOptions(checked ? cleared | box.bit : cleared);
  }
  return platform::kDialogOpen;
}

}  // namespace morvid
