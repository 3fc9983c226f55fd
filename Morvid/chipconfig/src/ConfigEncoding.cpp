#include "chipconfig/ConfigEncoding.h"

#include "chipconfig/ChipCatalogue.h"
#include "chipconfig/ProjectOptions.h"
#include "scriptparser/ConfigAccess.h"

namespace chipconfig {
namespace {

// Chips whose variant flags follow their stored options at every download.
struct VariantFlagSource {
  int32_t chipCode;
  bool mtp16kFromOptions;      // Mtp16kFlag := byte 16 ("MTP 16KB")
  bool verifyPramFromOptions;  // VerifyPramFlag := byte 17 ("Verify PRam")
};
constexpr VariantFlagSource kVariantFlagSources[] = {
    {kChipTK7335, true, true},
    {kChipTK9121, false, true},
    {kChipTK9131, false, true},
};

}  // namespace

void UpdateVariantFlags(int32_t chipCode, const ChipOptions& record) {
  for (const VariantFlagSource& source : kVariantFlagSources) {
    if (source.chipCode != chipCode) continue;
    if (source.mtp16kFromOptions) SetMtp16kFlag(record.bytes[kOptWdtBtEn] != 0);
    if (source.verifyPramFromOptions) SetVerifyPramFlag(record.bytes[kOptWdtRstEn] != 0);
  }
}

bool SilentEncode() {
  const int32_t chipCode = ChipType();
  ProjectOptions options;
  // Encode what the dialog of the chip would show for the same record.
  if (!OpenProjectOptions(chipCode, &options)) return false;
  UpdateVariantFlags(chipCode, options.record);
  ConfigWordBlock block{};
  options.model.CopyConfigWords(block);
  SetConfigWords(block);
  return true;
}

}  // namespace chipconfig
