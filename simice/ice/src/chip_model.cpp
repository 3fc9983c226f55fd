// Chip models from the catalogue: identity bytes and flash size come from
// there; the simulator adds the 0x4004 identity bit of the TK91xx parts (set
// for the 16 KB TK9121 and TK9120, clear for the 32 KB TK9131 and TK9130)
// and a 0x400D byte that marks a valid part.
#include "simice/chip_model.h"

#include "chipcatalogue/ChipTable.h"

namespace simice {
namespace {
constexpr std::uint8_t kMtp16kBit = 0x01;
}  // namespace

bool ChipModelFor(std::int32_t code, SimChipModel* model) {
  if (code <= chipconfig::kChipUnknown || code >= chipconfig::kChipCodeCount) return false;
  const chipconfig::ChipModel& row = chipconfig::ModelOf(code);
  model->code = code;
  model->name = row.name;
  model->family = row.identity.family;
  model->type = row.identity.type;
  model->register4004 =
      (code == chipconfig::kChipTK9121 || code == chipconfig::kChipTK9120) ? kMtp16kBit : std::uint8_t{0};
  model->register400D = kValidDeviceMark;
  model->flashSize = chipconfig::ImageSizeOf(code, false);
  return true;
}

std::int32_t ChipCodeOfName(const std::string& name) { return chipconfig::CodeOfModelName(name.c_str()); }

}  // namespace simice
