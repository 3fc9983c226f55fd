// The option values of one Register Config dialog class and their encoding
// into the four configuration bytes. A dialog (or the silent encoding of a
// download) creates one, loads the ChipOptions record into it, changes option
// bytes, and stores them back; every class runs the same code over its table.
#pragma once
#include <array>
#include <cstdint>

#include "chipconfig/ConfigWords.h"
#include "chipconfig/OptionClass.h"
#include "scriptparser/ChipOptions.h"

namespace chipconfig {

class OptionModel {
 public:
  // The model of a class; its chip code is `chipCode` until SetChipCode.
  OptionModel(OptionClass optionClass, int32_t chipCode);
  // The model of the class that serves a chip code (OptionClass::kNone for 0).
  static OptionModel ForChip(int32_t chipCode);

  OptionClass Class() const { return m_class; }
  bool IsValid() const { return m_table != nullptr; }
  // True for the classes that take the chip code before LoadOptions.
  bool TakesChipCode() const;
  // True for the classes whose record bytes 1 and 2 both 1 open as full protection.
  bool FullFlagOverridesPartial() const;
  // For those classes: when record bytes 1 and 2 are both 1, byte 2 becomes 0
  // so the record loads (and encodes) as full protection. True when it did;
  // the caller that stores the record sets byte 2 back to 1.
  bool OpenFullFlagAsFullProtection(ChipOptions& record) const;

  int32_t ChipCode() const { return m_chipCode; }
  void SetChipCode(int32_t chipCode) { m_chipCode = chipCode; }

  uint8_t Byte(std::size_t n) const { return n < kChipOptionsSize ? m_options[n] : 0; }
  void SetByte(std::size_t n, uint8_t value) {
    if (n < kChipOptionsSize) m_options[n] = value;
  }

  // Takes the class's bytes over from the record, forces the class's values
  // and encodes. 0 for a null record or a model without class, else 1.
  int LoadOptions(const ChipOptions* record);
  // Recomputes the four configuration bytes; may limit option byte 4 (the
  // protected sector) to what the lock byte can name.
  void Encode();
  // Applies the store rule, writes the class's stored bytes into the record
  // (the others keep what it held) and encodes. 0 for a null record or a
  // model without class, writing nothing; else 1.
  int StoreOptions(ChipOptions* record);
  // Count, the four register addresses and the four encoded values.
  void CopyConfigWords(ConfigWordBlock& block) const;

  const std::array<uint8_t, kConfigByteCount>& ConfigBytes() const { return m_config; }

 private:
  uint8_t EncodeFields(const ConfigByteLayout& layout) const;
  uint8_t EncodeLockByte();

  OptionClass m_class;
  const OptionClassTable* m_table;
  int32_t m_chipCode;
  std::array<uint8_t, kChipOptionsSize> m_options{};
  std::array<uint8_t, kConfigByteCount> m_config{};
};

}  // namespace chipconfig
