/*
 * Turns an SDCC debug symbol, together with the stopped target's PSW and frame pointer, into a
 * Place: a memory space and address, a list of register addresses, one bit of a data byte, or a
 * reason it cannot be shown. PlaceOfSymbol settles register, stack and unplaced symbols first, and
 * only then needs the symbol's address for bit and memory spaces. Register names go through
 * RegisterAddress and bit symbols through BitPlace. The frame pointer comes from
 * FramePointerFromPrologue, which scans a function's first code bytes for PUSH followed by MOV
 * direct,SP.
 */
#include "Placement.h"

#include <cstdio>

namespace morvid::cdebug {
namespace {

using sdccsymbols::Space;

constexpr uint16_t kBitAreaStart = 0x20;
constexpr uint16_t kFirstSfrBit = 0x80;
constexpr uint8_t kPswBankShift = 3;
constexpr uint8_t kPswBankMask = 0x03;
constexpr uint16_t kRegistersPerBank = 8;
constexpr uint8_t kOpPushDirect = 0xC0;
constexpr uint8_t kOpMovDirectDirect = 0x85;  // 85 source destination
constexpr uint8_t kSpAddress = 0x81;

std::string Hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%02x", value);
  return text;
}

Place Nowhere(std::string why) {
  Place place;
  place.why = std::move(why);
  return place;
}

Place Memory(uint8_t space, uint16_t address) {
  Place place;
  place.kind = Place::Kind::kMemory;
  place.space = space;
  place.address = address;
  return place;
}

}  // namespace

Place BitPlace(uint16_t bitAddress) {
  Place place;
  place.kind = Place::Kind::kBit;
  place.space = kSpaceData;
  // Bits 00-7F sit eight per byte from 0x20, so bit 0x13 gives byte 0x22, bit 3; a higher bit
  // address is its SFR's address with the low three bits cleared, so 0x8A gives byte 0x88, bit 2.
  place.address = bitAddress < kFirstSfrBit ? kBitAreaStart + bitAddress / 8 : bitAddress & 0xF8;
  place.bit = static_cast<uint8_t>(bitAddress % 8);
  return place;
}

std::optional<uint16_t> RegisterAddress(const std::string& name, uint8_t psw) {
  // Only the two-character names r0..r7 or R0..R7 are accepted; any other name yields nullopt.
  if (name.size() != 2 || (name[0] != 'r' && name[0] != 'R') || name[1] < '0' || name[1] > '7') return std::nullopt;
  const uint16_t bank = (psw >> kPswBankShift) & kPswBankMask;
  // PSW bits 3-4 pick the bank: PSW 0x18 is bank 3, so R5 is at 3*8+5 = 0x1D.
  return static_cast<uint16_t>(bank * kRegistersPerBank + (name[1] - '0'));
}

Place PlaceOfSymbol(const sdccsymbols::Symbol& symbol, const Frame& frame, std::optional<uint8_t> framePointer) {
  switch (symbol.space) {
    case Space::kRegisters: {
      if (symbol.registers.empty()) return Nowhere("optimised away");
      Place place;
      place.kind = Place::Kind::kRegisters;
      place.space = kSpaceData;
      for (const std::string& name : symbol.registers) {
        const std::optional<uint16_t> address = RegisterAddress(name, frame.psw);
        // One register that cannot be mapped makes the whole symbol unplaceable rather than
        // showing part of it.
        if (!address) return Nowhere("kept in " + name + ", which is not one of R0-R7");
        place.registers.push_back(*address);
      }
      return place;
    }
    case Space::kInternalStack:
      if (!framePointer) return Nowhere("on the stack, and the frame pointer is not known");
      // The sum is cut to 8 bits, so it wraps within idata: a frame pointer of 0xF0 with offset
      // 0x20 gives 0x10.
      return Memory(kSpaceIdata, static_cast<uint8_t>(*framePointer + symbol.stackOffset));
    case Space::kExternalStack: return Nowhere("on the external stack, which is not shown");
    case Space::kNone: return Nowhere("kept nowhere");
    default: break;
  }
  if (!symbol.address) return Nowhere("no address in the debug file");
  if (symbol.space == Space::kBit || symbol.space == Space::kSbit) return BitPlace(*symbol.address);
  // Bit spaces are handled above; any space not listed here falls through to a Nowhere that still
  // names the space and address.
  const std::optional<uint8_t> space =
      symbol.space == Space::kInternalRam || symbol.space == Space::kSfr ? std::optional<uint8_t>(kSpaceData)
      : symbol.space == Space::kIndirectRam                              ? std::optional<uint8_t>(kSpaceIdata)
      : symbol.space == Space::kExternalRam                              ? std::optional<uint8_t>(kSpaceXdata)
      : symbol.space == Space::kPagedExternalRam                         ? std::optional<uint8_t>(kSpacePdata)
      : symbol.space == Space::kCode                                     ? std::optional<uint8_t>(kSpaceCode)
                                                                         : std::nullopt;
  if (!space) return Nowhere(std::string("in ") + sdccsymbols::SpaceName(symbol.space) + " at " + Hex(*symbol.address));
  return Memory(*space, *symbol.address);
}

std::optional<uint8_t> FramePointerFromPrologue(const std::vector<uint8_t>& code) {
  // Stops two bytes short of the end, so the MOV's destination byte is always in range.
  for (std::size_t i = 0; i + 2 < code.size(); ++i) {
    if (code[i] == kOpMovDirectDirect && code[i + 1] == kSpAddress) {
      // MOV fp,SP, after PUSH fp when the function saves it.
      if (i >= 2 && code[i - 2] == kOpPushDirect && code[i - 1] != code[i + 2]) continue;
      return code[i + 2];
    }
  }
  return std::nullopt;
}

}  // namespace morvid::cdebug
