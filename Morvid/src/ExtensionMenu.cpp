/*
 * Builds the extension menu table the host receives and the dialogs it toggles. The table ends
 * with an entry of kind -1, which UpdateDialogs and CloseDialogs use as their stop marker. The
 * target settings entry snapshots the option values before the page opens, and restores them when
 * the page fails or the user declines the changes. The modeless entry opens its dialog when the
 * descriptor has no window and closes it otherwise. Closing clears the descriptor's state and
 * window, so the next toggle opens the dialog again.
 */
#include "ExtensionMenu.h"

#include "HostLink.h"
#include "OptionBlock.h"
#include "TargetSettings.h"
#include "morvid/platform/host_window.h"

namespace morvid {
namespace {

// The "Target Settings" entry: edits the tool-wide configuration template and
// asks before taking changed option values.
void TargetSettingsAction(MorvidMenuEntry*) {
  const OptionValues before = Options().Snapshot();
  if (OpenTargetSettings(nullptr) != 1) {
    Options().Restore(before);
    return;
  }
  // Unchanged values need no question and are kept.
  if (Options().Snapshot() == before) return;
  const int answer = HostMessageBox("Configuration has been changed, take new values ?", "Target Monitor Notification",
                                    platform::kBoxIconWarning | platform::kBoxOkCancel);
  if (answer != platform::kIdOk) Options().Restore(before);
}

void ModelessDialogUpdate() {}

void ModelessDialogKill(MorvidDialogDescriptor* descriptor) {
  if (descriptor == nullptr) return;
  CloseModelessDialog(descriptor);
  descriptor->state = 0;
  // Clearing the window is what both the toggle and CloseDialogs test, so a killed dialog is
  // neither killed twice nor taken as open.
  descriptor->window = nullptr;
}

MorvidDialogDescriptor g_modelessDescriptor = {0, nullptr, 0, {-1, -1, -1, -1}, &ModelessDialogUpdate,
                                               &ModelessDialogKill};

void ModelessDialogToggle(MorvidMenuEntry* entry) {
  MorvidDialogDescriptor* descriptor = entry != nullptr ? entry->dialog : nullptr;
  if (descriptor == nullptr) return;
  if (descriptor->window == nullptr) {
    OpenModelessDialog(descriptor);
  } else {
    ModelessDialogKill(descriptor);
  }
}

MorvidMenuEntry g_menu[] = {
    {1, "Target Settings", &TargetSettingsAction, 0, 0, nullptr},
    {1, "Modeless Dialog", &ModelessDialogToggle, 0, 0, &g_modelessDescriptor},
    {-1, nullptr, nullptr, 0, 0, nullptr},
};

}  // namespace

MorvidMenuEntry* ExtensionMenuTable() { return g_menu; }

void UpdateDialogs() {
  for (MorvidMenuEntry* entry = g_menu; entry->kind != -1; ++entry) {
    MorvidDialogDescriptor* descriptor = entry->dialog;
    if (descriptor != nullptr && descriptor->update != nullptr) descriptor->update();
  }
}

void CloseDialogs() {
  for (MorvidMenuEntry* entry = g_menu; entry->kind != -1; ++entry) {
    MorvidDialogDescriptor* descriptor = entry->dialog;
    if (descriptor != nullptr && descriptor->window != nullptr && descriptor->kill != nullptr) {
      descriptor->kill(descriptor);
    }
  }
}

}  // namespace morvid
