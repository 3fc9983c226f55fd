// The target's memory for the C-level evaluator, through the host's memory
// exports: a range outside what the driver reaches of its space is refused
// with the reason before it is asked for, so that nothing the driver would
// invent (zeros of external data it does not transfer) is shown as a value.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "cdebug/TargetMemory.h"
#include "hostlink/CliHost.h"

namespace morvid::host {

class HostTargetMemory : public cdebug::TargetMemory {
 public:
  // `codeBytes`: the code the target has (see CheckReach).
  HostTargetMemory(CliHost& host, uint32_t codeBytes) : host_(host), codeBytes_(codeBytes) {}

  bool Read(uint8_t space, uint16_t address, uint32_t count, std::vector<uint8_t>* bytes, std::string* why) override;
  bool Write(uint8_t space, uint16_t address, const std::vector<uint8_t>& bytes, std::string* why) override;

 private:
  CliHost& host_;
  uint32_t codeBytes_;
};

}  // namespace morvid::host
