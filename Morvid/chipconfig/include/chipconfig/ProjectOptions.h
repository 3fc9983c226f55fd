// The chip options of the loaded project configuration as a Register Config
// works on them: opened into the option model of the chip, and stored by OK
// (the record written back to the file, then the chip-variant flags and the
// configuration words following it). The dialog and the command line both
// go through here, so they store and encode the same bytes.
#pragma once
#include <cstdint>

#include "chipconfig/OptionModel.h"
#include "scriptparser/ChipOptions.h"

namespace chipconfig {

struct ProjectOptions {
  int32_t chipCode = 0;
  OptionModel model{OptionClass::kNone, 0};
  ChipOptions record{};                // as read from the file
  bool fullFlagOpenedAsFull = false;  // see OptionModel::OpenFullFlagAsFullProtection
};

// Reads the record of the loaded configuration and loads it into the model
// of the chip's class as its dialog opens it (the member's opening forces
// are the caller's). False when the chip has no Register Config.
bool OpenProjectOptions(int32_t chipCode, ProjectOptions* options);

// The record OK stores: the opened record with the model's stored options.
ChipOptions ConfirmedRecord(ProjectOptions& options);

// OK: writes the confirmed record into the loaded configuration file and,
// only when that succeeded, sets the chip's variant flags and the
// configuration words from it. False when the file could not be written;
// then nothing else changes.
bool SaveProjectOptions(ProjectOptions& options);

}  // namespace chipconfig
