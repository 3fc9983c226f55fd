/*
 * Keeps one chip's option bytes and encodes them into configuration register bytes, guided by a
 * table chosen by the chip's option class. LoadOptions fills the options from a record through the
 * table's taken-over set and forced values. StoreOptions writes the table's stored set back. Both
 * end with Encode, so m_config follows the latest options, and CopyConfigWords hands it out with
 * consecutive register addresses. With no table for the class, LoadOptions and StoreOptions return
 * 0 and Encode does nothing.
 */
#include "chipconfig/OptionModel.h"

namespace chipconfig {
namespace {

constexpr uint8_t kPartialFlag = 0x80;
constexpr uint8_t kSectorWithoutFlag = 42;
constexpr uint8_t kLowestSector = 1;

}  // namespace

OptionModel::OptionModel(OptionClass optionClass, int32_t chipCode)
    : m_class(optionClass), m_table(TableOf(optionClass)), m_chipCode(chipCode) {}

OptionModel OptionModel::ForChip(int32_t chipCode) { return OptionModel(OptionClassOf(chipCode), chipCode); }

bool OptionModel::TakesChipCode() const { return m_table != nullptr && m_table->takesChipCode; }

bool OptionModel::FullFlagOverridesPartial() const { return m_table != nullptr && m_table->fullFlagOverrides; }

// Only for tables that let the full flag override: a record with both the full flag and the
// partial lock byte set becomes full protection by clearing the lock byte. Returns whether that
// happened.
bool OptionModel::OpenFullFlagAsFullProtection(ChipOptions& record) const {
  if (!FullFlagOverridesPartial()) return false;
  if (record.bytes[kOptLockFull] != 1 || record.bytes[kOptLockByte] != 1) return false;
  record.bytes[kOptLockByte] = 0;
  return true;
}

int OptionModel::LoadOptions(const ChipOptions* record) {
  if (record == nullptr || m_table == nullptr) return 0;
  m_options.fill(0);
  for (std::size_t n = 0; n < kChipOptionsSize; ++n) {
    if (Contains(m_table->takenOver, n)) m_options[n] = record->bytes[n];
  }
  // kRecordIfSameChip keeps the record's byte only when the record's kOptPreChip byte equals this
  // chip code, and otherwise takes the table's value. A force with a nonzero onlyForChip skips
  // every other chip.
  const bool sameChip = record->bytes[kOptPreChip] == m_chipCode;
  for (std::size_t i = 0; i < m_table->forcedCount; ++i) {
    const ForcedValue& force = m_table->forced[i];
    if (force.onlyForChip != 0 && force.onlyForChip != m_chipCode) continue;
    switch (force.kind) {
      case ForceKind::kConstant:
        m_options[force.optionByte] = force.value;
        break;
      case ForceKind::kChipCode:
        m_options[force.optionByte] = static_cast<uint8_t>(m_chipCode);
        break;
      case ForceKind::kRecordIfSameChip:
        m_options[force.optionByte] = sameChip ? record->bytes[force.optionByte] : force.value;
        break;
    }
  }
  Encode();
  return 1;
}

uint8_t OptionModel::EncodeFields(const ConfigByteLayout& layout) const {
  unsigned value = 0;
  for (std::size_t i = 0; i < layout.count; ++i) {
    const ConfigField& field = layout.fields[i];
    // Keeps the low width bits of the option byte and moves them up by shift. For example, width
    // 2, shift 3 and value 5 give (5 & 3) << 3 = 0x08. Bits past the eighth are dropped by the
    // final cast.
    const unsigned mask = (1u << field.width) - 1u;
    value |= (m_options[field.optionByte] & mask) << field.shift;
  }
  return static_cast<uint8_t>(value);
}

uint8_t OptionModel::EncodeLockByte() {
  const LockRule& lock = m_table->lock;
  if (m_options[kOptLockEnable] == 0) return 0x00;
  if (m_options[kOptLockByte] == 0) return lock.fullValue;
  // Partial lock: the end sector is clamped to 1..highestSector, written back into the options,
  // then flagged with 0x80, so 0 becomes 0x81. sectorAsIs returns it unclamped, and plainSector42
  // leaves 42 without the flag.
  uint8_t sector = m_options[kOptLockEndSec];
  if (lock.sectorAsIs) return sector;
  if (sector < kLowestSector) sector = kLowestSector;
  if (sector > lock.highestSector) sector = lock.highestSector;
  m_options[kOptLockEndSec] = sector;
  if (lock.plainSector42 && sector == kSectorWithoutFlag) return sector;
  return static_cast<uint8_t>(kPartialFlag | sector);
}

void OptionModel::Encode() {
  if (m_table == nullptr) return;
  for (std::size_t i = 0; i < kFieldConfigBytes; ++i) m_config[i] = EncodeFields(m_table->layout[i]);
  m_config[kLockConfigByte] = EncodeLockByte();
}

int OptionModel::StoreOptions(ChipOptions* record) {
  if (record == nullptr || m_table == nullptr) return 0;
  if (m_table->storeRule == StoreRule::kWatchdogBootFromReset) {
    // The watchdog boot enable is made to follow the reset enable before anything is stored.
    m_options[kOptWdtBtEn] = m_options[kOptWdtRstEn] != 0 ? 1 : 0;
  }
  for (std::size_t n = 0; n < kChipOptionsSize; ++n) {
    if (Contains(m_table->stored, n)) record->bytes[n] = m_options[n];
  }
  Encode();
  return 1;
}

void OptionModel::CopyConfigWords(ConfigWordBlock& block) const {
  block.count = kConfigWordCount;
  for (std::size_t i = 0; i < kConfigWordCount; ++i) {
    block.addresses[i] = static_cast<uint16_t>(kFirstConfigRegister + i);
    block.values[i] = m_config[i];
  }
}

}  // namespace chipconfig
