// The target's memory as the host interface offers it, and the registers a
// stop leaves behind. Implementations refuse what their link cannot reach
// with the reason instead of inventing bytes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace morvid::cdebug {

// Space bytes of the host interface: data (0x80-0xFF are SFRs), idata,
// xdata, pdata, code.
constexpr uint8_t kSpaceData = 0xF0;
constexpr uint8_t kSpaceIdata = 0xF3;
constexpr uint8_t kSpaceXdata = 0x01;
constexpr uint8_t kSpacePdata = 0xFE;
constexpr uint8_t kSpaceCode = 0xFF;
// Data addresses from here up are special function registers.
constexpr uint16_t kFirstSfr = 0x80;

class TargetMemory {
 public:
  virtual ~TargetMemory() = default;
  // false with *why set ("not readable through the ICE", or the driver's refusal)
  virtual bool Read(uint8_t space, uint16_t address, uint32_t count, std::vector<uint8_t>* bytes,
                    std::string* why) = 0;
  virtual bool Write(uint8_t space, uint16_t address, const std::vector<uint8_t>& bytes, std::string* why) = 0;
};

// Registers at a stop; the register bank is PSW bits 3-4.
struct Frame {
  uint16_t pc = 0;
  uint8_t sp = 0;
  uint8_t psw = 0;
};

}  // namespace morvid::cdebug
