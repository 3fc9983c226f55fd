// The encoding of the configuration bytes without a dialog, run when a
// download is prepared: the selected chip's options from the loaded project
// configuration, encoded into the process-wide configuration words. The
// preparation first makes sure the project file exists, so its functions come
// with this header.
#pragma once

#include "chipconfig/ConfigWords.h"
#include "chipconfig/ProjectConfigFile.h"
#include "scriptparser/ChipOptions.h"

namespace chipconfig {

// Reads ChipOptions from the loaded configuration document, updates the
// chip-variant flags the selected chip takes from it, encodes with the
// selected chip's class and replaces the configuration words. The record is
// not written back. False when no chip is selected (ChipType 0): nothing is
// encoded and the words keep their content.
bool SilentEncode();

// Sets the chip-variant flags a chip takes from its stored options (TK7335:
// MTP 16KB and Verify PRam; TK9121 and TK9131: Verify PRam); other chips
// leave them as they are.
void UpdateVariantFlags(int32_t chipCode, const ChipOptions& record);

}  // namespace chipconfig
