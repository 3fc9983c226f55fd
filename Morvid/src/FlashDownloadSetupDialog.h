// The Flash Download Setup dialog (5002): the three download functions of
// DownloadOptions. A click changes its bit at once; Cancel puts the word back
// as the dialog found it.
#pragma once
#include <cstdint>
#include <string>

#include "OptionBlock.h"
#include "chipconfig/DialogControls.h"
#include "morvid/platform/dialog.h"

namespace morvid {

enum : uint16_t {
  kFlashDownloadSetupDialogId = 5002,
  kEraseFlashBox = 5003,
  kProgramFlashBox = 5004,
  kVerifyFlashBox = 5005,
};

class FlashDownloadSetupDialog : public platform::DialogBehaviour {
 public:
  explicit FlashDownloadSetupDialog(OptionBlock& options) : m_options(options) {}

  uint16_t ResourceId() const override { return kFlashDownloadSetupDialogId; }
  void Open() override;
  std::string Caption() const override { return {}; }
  std::vector<platform::ControlState> Controls() const override { return m_controls.States(); }
  int Click(uint16_t id) override;
  void TextChanged(uint16_t, const std::string&) override {}

 private:
  OptionBlock& m_options;
  uint32_t m_opening = 0;
  chipconfig::DialogControls m_controls;
};

}  // namespace morvid
