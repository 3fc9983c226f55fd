// The test program on the 8051 core, behind a TargetMemory that refuses
// what the ICE link does not reach: external data outside 0x0000-0x0fff,
// writes to code and to paged external data. Counts the reads it serves.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "cdebug/TargetMemory.h"
#include "core8051/cpu8051.h"
#include "sdccsymbols/Program.h"

namespace morvid::cdebug::testing {

class SimulatedTarget : public TargetMemory {
 public:
  // Loads values.cdb and values.ihx; a failure is a gtest failure.
  SimulatedTarget();

  // Runs from where the core is until the line marked "stop:NAME" in the
  // source; false when it is not reached.
  bool RunToMarker(const std::string& name);
  Frame Stop() const;

  bool Read(uint8_t space, uint16_t address, uint32_t count, std::vector<uint8_t>* bytes, std::string* why) override;
  bool Write(uint8_t space, uint16_t address, const std::vector<uint8_t>& bytes, std::string* why) override;

  const sdccsymbols::Program& Program() const { return program_; }
  core8051::Cpu8051& Cpu() { return cpu_; }
  // Reads served, and the SFR bytes among them (one ICE command each).
  uint32_t reads = 0;
  uint32_t sfrBytes = 0;

 private:
  uint8_t DataByte(uint16_t address) const;
  core8051::Cpu8051 cpu_;
  sdccsymbols::Program program_;
};

// The address of the line marked "stop:NAME" in the test program.
uint16_t MarkerAddress(const sdccsymbols::Program& program, const std::string& name);

}  // namespace morvid::cdebug::testing
