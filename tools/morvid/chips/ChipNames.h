// The chip catalogue as the command line sees it: model names checked with a
// suggestion on a near miss, and the table `morvid chips` prints.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace morvid::cli {

struct ChipRow {
  std::string name;
  uint32_t flashBytes;
  uint32_t configByteAddress;
};

std::vector<ChipRow> ChipTable();

// True with the catalogue's spelling in *model when `name` names a chip
// (case ignored); otherwise false with the message in *error, naming the
// nearest model ("did you mean TK7325?") when one is close.
bool CheckChipName(const std::string& name, std::string* model, std::string* error);

}  // namespace morvid::cli
