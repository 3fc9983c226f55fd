// Operations of the configuration object on its loaded INI document.
#include "scriptparser/ConfigAccess.h"

#include <cstddef>

#include "fileutil/NumberText.h"

namespace {

constexpr const char kSectionUsbTool[] = "USBTOOL";
constexpr const char kSectionChipType[] = "ChipType";
constexpr const char kSectionChipOptions[] = "KV73xxUIOpt";
constexpr const char kDefaultVendor[] = "DEVERUR";
constexpr const char kDefaultProduct[] = "USB-MSDC_DISK_A";

// One row per option byte: the project-file key, the byte position it fills, and the value used
// when the key is absent.
struct ChipOptionKey {
  const char* key;
  std::size_t byte;
  int defaultValue;
};

// Read and written in this order; the order decides where new keys appear.
constexpr ChipOptionKey kChipOptionKeys[] = {
    {"LOCK_ENABLE", kOptLockEnable, 0},    {"LOCK_BYTE", kOptLockByte, 0},
    {"LOCK_FULL", kOptLockFull, 1},        {"LOCK_START_SEC", kOptLockStartSec, 0},
    {"LOCK_END_SEC", kOptLockEndSec, 0},   {"LVD_EN", kOptLvdEn, 0},
    {"LVW_EN", kOptLvwEn, 0},              {"LVR_SEL", kOptLvrSel, 0},
    {"LVW_SEL", kOptLvwSel, 0},            {"FCK_MODE", kOptFckMode, 0},
    {"EC_MODE", kOptEcMode, 0},            {"XT_GF_CFG", kOptXtGfCfg, 0},
    {"XT_CUR_CFG", kOptXtCurCfg, 0},       {"SPEED2", kOptSpeed2, 0},
    {"MCD_EN", kOptMcdEn, 0},              {"VBB_EN", kOptVbbEn, 0},
    {"WDT_EN", kOptWdtEn, 0},              {"WDT_RST_EN", kOptWdtRstEn, 0},
    {"WDT_BT_EN", kOptWdtBtEn, 0},         {"PRE_CHIP", kOptPreChip, 0},
};
// Only the row count is checked here, not that the byte positions are distinct.
static_assert(std::size(kChipOptionKeys) == kChipOptionsSize, "one key per option byte");

}  // namespace

// Linear search of the table; positions with no row, such as 20 or above, give nullptr.
const char* ChipOptionKeyName(std::size_t optionByte) {
  for (const ChipOptionKey& row : kChipOptionKeys) {
    if (row.byte == optionByte) return row.key;
  }
  return nullptr;
}

bool ConfigAccess::SetConfig(const char* path) {
  // The previous document is cleared before the new file is loaded.
  m_ini.Clear();
  m_ini.SetFileName(path);
  return m_ini.Load();
}

bool ConfigAccess::LoadDeviceSettings() {
  // Without a "ChipType" section, the earlier list and m_chipTypesLoaded are kept. GetChipTypeAt
  // relies on this.
  if (const C_CLStringArray* keys = m_ini.GetKeys(kSectionChipType)) {
    m_chipTypesLoaded = true;
    m_chipTypes.clear();
    for (int i = 0; i < keys->GetSize(); ++i) {
      // The chip codes are the key names of the section, not their values, read as unsigned
      // numbers in key order.
      m_chipTypes.push_back(static_cast<int32_t>(ParseUnsignedNumber(keys->GetAt(i))));
    }
  }
  m_identity.diskType = m_ini.GetInt(kSectionUsbTool, "DiskType", 0);
  m_identity.tableType = m_ini.GetInt(kSectionUsbTool, "TableType", 0);
  m_identity.vendor = m_ini.GetString(kSectionUsbTool, "VID", "");
  m_identity.product = m_ini.GetString(kSectionUsbTool, "PID", "");
  // A missing or empty VID or PID falls back to the built-in default.
  if (m_identity.vendor.IsEmpty()) m_identity.vendor = kDefaultVendor;
  if (m_identity.product.IsEmpty()) m_identity.product = kDefaultProduct;
  return true;
}

int ConfigAccess::GetDevNum() { return m_ini.GetInt(kSectionUsbTool, "DEV_NUM", 0); }

// Answers from the list LoadDeviceSettings took from the tool configuration,
// not from the loaded document: a download loads the project file after the
// tool configuration, and boot-script positions refer to the tool's list.
int ConfigAccess::GetChipTypeAt(int index) {
  if (!m_chipTypesLoaded) return 0;
  // An index outside the list comes back unchanged; for example, index 7 on a 5-entry list gives
  // 7.
  if (index < 0 || static_cast<std::size_t>(index) >= m_chipTypes.size()) return index;
  return m_chipTypes[static_cast<std::size_t>(index)];
}

int ConfigAccess::ReadChipOptions(ChipOptions* options) {
  if (!options) return 0;
  for (const ChipOptionKey& row : kChipOptionKeys) {
    // Each value is cut to 8 bits, so 300 becomes 44.
    options->bytes[row.byte] = static_cast<uint8_t>(m_ini.GetInt(kSectionChipOptions, row.key, row.defaultValue));
  }
  return 1;
}

int ConfigAccess::WriteChipOptions(const ChipOptions* options) {
  if (!options) return 0;
  for (const ChipOptionKey& row : kChipOptionKeys) {
    // The first failed write returns 0 at once, and the document is not saved.
    if (!m_ini.WriteInt(kSectionChipOptions, row.key, options->bytes[row.byte], true)) return 0;
  }
  // The file is saved once, after all 20 keys are written.
  return m_ini.Save() ? 1 : 0;
}
