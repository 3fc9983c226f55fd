// The IDE's tool list, TOOLS.INI: target drivers are registered per toolchain
// section as TDRVn=<driver file> ("<description>"). Edits here insert or
// remove one whole line and leave every other byte as it was (line endings,
// order, comments, other sections), so that removing a registration restores
// the file the registration was added to.
#pragma once
#include <string>
#include <string_view>

namespace setup {

enum class Registered { kAdded, kAlreadyThere, kNoSection };

struct Registration {
  Registered outcome = Registered::kNoSection;
  std::string text;  // the file after the edit (unchanged unless kAdded)
  std::string key;   // TDRVn of the driver's entry (empty for kNoSection)
};

// Registers `driverFile` (e.g. BIN\Morvid.dll) in `section` (matched without
// regard to case) at the lowest n no TDRVn of the section uses. An entry of
// the section naming the same file, in any case, counts as registered. The
// new line follows the section's last TDRVn line, or its last non-blank line,
// and ends as that line does.
Registration RegisterDriver(std::string_view text, std::string_view section, std::string_view driverFile,
                            std::string_view description);

struct Unregistration {
  bool removed = false;
  std::string text;
  std::string key;
};

// Removes the section's TDRVn line naming `driverFile`; the text is
// unchanged when there is none.
Unregistration UnregisterDriver(std::string_view text, std::string_view section, std::string_view driverFile);

}  // namespace setup
