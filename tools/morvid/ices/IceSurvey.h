// What `morvid list` tells about each ICE found: its serial number, whether
// it runs its boot loader or its debug firmware, and the identity of the
// chip on its target where the firmware can read it.
//
// The driver's exports cannot give these facts without changing the ICE:
// they work on one ICE at a time, and the only ones that reach the ICE start
// debugging (which sends the debug-mode entry commands) or a download
// (which loads the firmware into a boot-mode ICE). The
// survey therefore goes one level lower, to the ICE link, and sends only
// queries: the device-kind query to every ICE, and reads of the target's
// identity bytes to an ICE whose firmware runs.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace morvid::cli {

enum class IceMode { kUnknown, kBoot, kDebug };

// "boot", "debug", "unknown".
const char* IceModeName(IceMode mode);

struct IceDescription {
  std::string serial;
  IceMode mode = IceMode::kUnknown;
  bool identified = false;  // the identity bytes were read
  uint8_t family = 0;
  uint8_t type = 0;
  // The catalogue's models of the identity, the driver's choice first; the
  // others report the same bytes (the TK7320 and TK7310 do). Empty when
  // the identity is not recognised.
  std::vector<std::string> chips;
  std::string problem;  // why the mode or the identity could not be read
};

struct IceSurvey {
  bool ok = false;
  std::string error;  // when !ok
  std::vector<IceDescription> ices;  // in the driver's order
};

IceSurvey SurveyIces();

}  // namespace morvid::cli
