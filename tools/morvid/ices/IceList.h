// The ICEs attached (simulated ones from MORVID_SIM included), found with the
// same USB search the driver uses, for `list` and for the one-worker-per-ICE
// commands. Enumerating opens no ICE.
#pragma once
#include <string>
#include <vector>

namespace morvid::cli {

struct IceListing {
  bool ok = false;
  std::string error;                 // when !ok
  std::vector<std::string> serials;  // in the driver's order
};

IceListing ListIces();

}  // namespace morvid::cli
