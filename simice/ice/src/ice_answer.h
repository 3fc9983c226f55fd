// The ICE's answer to one command before it becomes the port's outcome:
// good (with the data-in bytes moved) or CHECK CONDITION with a sense.
#pragma once
#include <cstdint>

#include "simice/simulated_ice.h"

namespace simice {

struct SimulatedIce::Answer {
  bool good = true;
  SenseTriple sense;
  std::uint32_t transferred = 0;

  static Answer Good(std::uint32_t transferred = 0) { return Answer{true, {}, transferred}; }
  static Answer Check(SenseTriple sense) { return Answer{false, sense, 0}; }
};

// Data phase checks shared by the command handlers.
inline bool HasDataIn(const morvid::platform::ScsiRequest& request, std::uint32_t bytes) {
  return request.direction == morvid::platform::ScsiDirection::kFromDevice && request.data != nullptr &&
         request.dataLength >= bytes;
}
inline bool HasDataOut(const morvid::platform::ScsiRequest& request, std::uint32_t bytes) {
  return request.direction == morvid::platform::ScsiDirection::kToDevice && request.data != nullptr &&
         request.dataLength >= bytes;
}

}  // namespace simice
