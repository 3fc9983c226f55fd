// The Register Config dialog classes as data: for each class, which option
// bytes it takes over from the ChipOptions record, which values it forces at
// load, what it stores back, how its fields make up the four configuration
// bytes and how it builds the lock byte. The option model runs these tables;
// nothing else in the encoding differs between classes.
#pragma once
#include <cstddef>
#include <cstdint>

#include "scriptparser/ChipOptions.h"

namespace chipconfig {

// One class per Register Config dialog.
enum class OptionClass : uint8_t {
  kNone,  // no dialog (ChipType 0)
  kTk73xx,
  kTk7310,
  kTk7311,
  kTk7312,
  kTk2410,
  kTk7310L,
  kTk7325,
  kTk9110,
  kTk9111,
  kTk7335,
  kTk7326,
  kTk7371,
};

// The class that edits the options of a chip code (kNone for 0 and unknown codes).
OptionClass OptionClassOf(int32_t chipCode);

// A set of option byte positions: bit n stands for byte n.
using OptionByteSet = uint32_t;
constexpr OptionByteSet OptionBytes(std::size_t first, std::size_t last) {
  OptionByteSet set = 0;
  for (std::size_t n = first; n <= last; ++n) set |= OptionByteSet{1} << n;
  return set;
}
constexpr OptionByteSet OptionByte(std::size_t n) { return OptionBytes(n, n); }
constexpr bool Contains(OptionByteSet set, std::size_t n) { return (set >> n) & 1u; }

// A value forced into an option byte at load.
enum class ForceKind : uint8_t {
  kConstant,         // the byte becomes `value`
  kChipCode,         // the byte becomes the chip code the model serves
  kRecordIfSameChip  // the record's byte when its PRE_CHIP equals the chip code, else `value`
};
struct ForcedValue {
  uint8_t optionByte;
  ForceKind kind;
  uint8_t value;
  int32_t onlyForChip;  // 0: every chip of the class
};

// What StoreOptions does besides copying the stored bytes.
enum class StoreRule : uint8_t {
  kNone,
  kWatchdogBootFromReset  // byte 16 := 1 when byte 17 is non-zero, else 0
};

// One field of a configuration byte: the low `width` bits of an option byte,
// shifted to `shift`.
struct ConfigField {
  uint8_t optionByte;
  uint8_t shift;
  uint8_t width;
};
constexpr std::size_t kMaxFieldsPerConfigByte = 6;
struct ConfigByteLayout {
  ConfigField fields[kMaxFieldsPerConfigByte];
  std::size_t count;
};

// The encoded lock byte with protection on.
struct LockRule {
  uint8_t fullValue;     // byte 2 = 0 (full protection)
  bool sectorAsIs;       // partial: the sector number itself, no flag and no limits
  uint8_t highestSector; // partial: the largest sector the lock byte can name
  bool plainSector42;    // partial: sector 42 is encoded without the partial flag
};

// Encoded bytes: CfgByte0-2 from field layouts, CfgByte3 from the lock rule.
constexpr std::size_t kConfigByteCount = 4;
constexpr std::size_t kFieldConfigBytes = 3;
constexpr std::size_t kLockConfigByte = 3;

struct OptionClassTable {
  OptionClass optionClass;
  OptionByteSet takenOver;
  const ForcedValue* forced;
  std::size_t forcedCount;
  StoreRule storeRule;
  OptionByteSet stored;
  ConfigByteLayout layout[kFieldConfigBytes];
  LockRule lock;
  bool takesChipCode;     // the chip code is set before LoadOptions
  bool fullFlagOverrides; // record bytes 1 and 2 both 1 open as full protection
};

// The table of a class; nullptr for kNone.
const OptionClassTable* TableOf(OptionClass optionClass);

}  // namespace chipconfig
