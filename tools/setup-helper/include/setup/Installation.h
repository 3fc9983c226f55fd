// Installing the driver into an IDE installation and removing it again.
//
// An installation puts the payload's Morvid.dll into C51\BIN, the payload's
// conf folder into UV4\conf (beside the IDE's executable, where the driver
// looks for it) and registers the driver in TOOLS.INI's [C51] section. It
// records what it installed (Morvid\installed-files.txt) so that
//  - a reinstallation replaces the DLL and every configuration file still as
//    it was installed, but keeps a configuration file somebody changed (an
//    administrator's password hash lives in zuvo.ini), and adds no second
//    TOOLS.INI entry;
//  - the uninstallation removes the files still as installed and the
//    TOOLS.INI entry with the DLL, and keeps and names what was changed or
//    created since (a changed zuvo.ini, the driver's log folder, the chip
//    headers the driver writes under C51\INC).
#pragma once
#include <filesystem>
#include <ostream>

namespace setup {

enum SetupStatus {
  kSetupDone = 0,
  kSetupRefused = 2,  // not an IDE installation with the 8051 toolchain: nothing changed
  kSetupFailed = 3,   // a file could not be read or written
};

// `payload` holds Morvid.dll and conf/. Reports one line per action on `out`
// and the reason of a refusal or failure on `out` too.
SetupStatus Install(const std::filesystem::path& payload, const std::filesystem::path& ide, std::ostream& out);
SetupStatus Uninstall(const std::filesystem::path& ide, std::ostream& out);

}  // namespace setup
