// Where the bytes of a variable are at a stop: memory in one space, the
// registers R0..R7 of the bank PSW selects, one bit of the bit-addressable
// area or of an SFR, or the stack frame of a reentrant function (its frame
// pointer's value plus the variable's offset, in idata).
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cdebug/TargetMemory.h"
#include "sdccsymbols/Program.h"

namespace morvid::cdebug {

struct Place {
  enum class Kind { kNowhere, kMemory, kRegisters, kBit };
  Kind kind = Kind::kNowhere;
  uint8_t space = 0;
  uint16_t address = 0;  // kMemory: the first byte; kBit: the data byte holding the bit
  uint8_t bit = 0;
  std::vector<uint16_t> registers;  // kRegisters: data address of each byte, lowest first
  std::string why;                  // kNowhere: why there is no place
};

// The place of bit `bitAddress` (00-7F in bytes 20-2F, 80 up in the SFRs
// whose address is a multiple of 8).
Place BitPlace(uint16_t bitAddress);
// The data address of register "r0".."r7" in the bank of psw.
std::optional<uint16_t> RegisterAddress(const std::string& name, uint8_t psw);
// `framePointer`: the frame pointer's value at the stop, for stack variables.
Place PlaceOfSymbol(const sdccsymbols::Symbol& symbol, const Frame& frame, std::optional<uint8_t> framePointer);
// The internal RAM address of the frame pointer, from a reentrant function's
// first code bytes: SDCC saves it and loads it from SP (PUSH fp; MOV fp,SP).
std::optional<uint8_t> FramePointerFromPrologue(const std::vector<uint8_t>& code);
// Code bytes FramePointerFromPrologue looks at.
constexpr uint32_t kPrologueBytes = 16;

}  // namespace morvid::cdebug
