// The ICE's answer to one command before it becomes the port's outcome:
// good (with the data-in bytes moved) or CHECK CONDITION with a sense; and
// the data phases the commands are made for.
#pragma once
#include <cstdint>
#include <optional>

#include "cdb_layout.h"
#include "simice/simulated_ice.h"

namespace simice {

struct SimulatedIce::Answer {
  bool good = true;
  SenseTriple sense;
  std::uint32_t transferred = 0;

  static Answer Good(std::uint32_t transferred = 0) { return Answer{true, {}, transferred}; }
  static Answer Check(SenseTriple sense) { return Answer{false, sense, 0}; }
};

// Each check answers nothing for a data phase that fits, else the sense of
// the refusal. A command without data takes a zero-length phase, whatever
// direction flag the host sets for it.
using PhaseCheck = std::optional<SenseTriple>;

inline PhaseCheck NoData(const morvid::platform::ScsiRequest& request) {
  if (request.dataLength != 0) return sense::kDataPhaseMismatch;
  return std::nullopt;
}

inline PhaseCheck DataIn(const morvid::platform::ScsiRequest& request, std::uint32_t bytes) {
  if (request.direction != morvid::platform::ScsiDirection::kFromDevice || request.data == nullptr ||
      request.dataLength != bytes) {
    return sense::kDataPhaseMismatch;
  }
  return std::nullopt;
}

inline PhaseCheck DataOut(const morvid::platform::ScsiRequest& request, std::uint32_t bytes) {
  if (request.direction != morvid::platform::ScsiDirection::kToDevice || request.data == nullptr ||
      request.dataLength != bytes) {
    return sense::kDataPhaseMismatch;
  }
  return std::nullopt;
}

// Whole 512-byte sectors, 1 to `maxSectors`, in the given direction.
inline PhaseCheck Sectors(const morvid::platform::ScsiRequest& request, morvid::platform::ScsiDirection direction,
                          std::uint32_t maxSectors) {
  if (request.direction != direction || request.data == nullptr || request.dataLength == 0 ||
      request.dataLength % cdb::kSectorSize != 0 || request.dataLength / cdb::kSectorSize > maxSectors) {
    return sense::kDataPhaseMismatch;
  }
  return std::nullopt;
}

inline std::uint32_t SectorCount(const morvid::platform::ScsiRequest& request) {
  return request.dataLength / cdb::kSectorSize;
}

}  // namespace simice
