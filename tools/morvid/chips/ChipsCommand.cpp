/*
 * Prints each catalogue row as a padded name, flash size and four-digit hex configuration address.
 * It also collects the same three fields into data["chips"] for machine-readable output.
 */
#include "chips/ChipsCommand.h"

#include <cstdio>

#include "chips/ChipNames.h"

namespace morvid::cli {

Outcome RunChips(Reporter& out, nlohmann::json* data) {
  nlohmann::json chips = nlohmann::json::array();
  out.Line("chip     flash  config bytes");
  for (const ChipRow& row : ChipTable()) {
    char line[64];
    std::snprintf(line, sizeof line, "%-8s %5u  0x%04x", row.name.c_str(), row.flashBytes, row.configByteAddress);
    out.Line(line);
    chips.push_back({{"chip", row.name}, {"flash_bytes", row.flashBytes}, {"config_address", row.configByteAddress}});
  }
  (*data)["chips"] = chips;
  return Outcome::Ok();
}

}  // namespace morvid::cli
