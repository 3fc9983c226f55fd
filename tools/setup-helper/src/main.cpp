// morvid-setup: the file work of the Windows installer and uninstaller.
//   morvid-setup install PAYLOAD_DIR IDE_DIR REPORT_FILE
//   morvid-setup uninstall IDE_DIR REPORT_FILE
// The report (one line per action, or the reason of a refusal) goes to
// REPORT_FILE, which the installer shows; the exit status is a SetupStatus.
#include <fstream>
#include <iostream>
#include <string>

#include "setup/Installation.h"

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "install" && argc == 5) {
    std::ofstream report(argv[4]);
    return setup::Install(argv[2], argv[3], report);
  }
  if (command == "uninstall" && argc == 4) {
    std::ofstream report(argv[3]);
    return setup::Uninstall(argv[2], report);
  }
  std::cerr << "usage: morvid-setup install PAYLOAD_DIR IDE_DIR REPORT_FILE\n"
               "       morvid-setup uninstall IDE_DIR REPORT_FILE\n";
  return 64;
}
