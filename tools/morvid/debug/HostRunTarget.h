// The stopped target as line stepping and the call stack see it, over the
// host's exports: the stack pointer, the stack and code read through the
// session's target memory (which refuses what the driver does not reach),
// single steps and go-until runs. A run that stops at a breakpoint whose
// condition is false goes on, as a go does.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cdebug/RunTarget.h"
#include "cdebug/TargetMemory.h"
#include "hostlink/CliHost.h"

namespace morvid::cli {

class HostRunTarget : public cdebug::RunTarget {
 public:
  // `runOn` goes on from a stop at a breakpoint whose condition is false
  // (the run-to address given); false when the target was lost.
  HostRunTarget(host::CliHost& host, cdebug::TargetMemory& memory, std::function<bool(std::optional<uint16_t>)> runOn)
      : host_(host), memory_(memory), runOn_(std::move(runOn)) {}

  uint16_t Pc() override { return host_.Pc(); }
  bool Sp(uint8_t* sp) override;
  bool ReadIdata(uint8_t address, uint32_t count, std::vector<uint8_t>* bytes) override;
  bool ReadCode(uint16_t address, uint32_t count, std::vector<uint8_t>* bytes) override;
  bool StepOne() override;
  bool RunTo(uint16_t address) override;
  bool Interrupted() const override { return host_.LastRunStopped(); }

 private:
  host::CliHost& host_;
  cdebug::TargetMemory& memory_;
  std::function<bool(std::optional<uint16_t>)> runOn_;
};

}  // namespace morvid::cli
