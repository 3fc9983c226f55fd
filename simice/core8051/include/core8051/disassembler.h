// Turns MCS-51 machine code back into assembler text. Everything it knows
// about an opcode (mnemonic, operand kinds and their order, length) comes from
// kOpcodeTable: the operand placeholders of the table's templates are filled
// from the instruction bytes.
//
// Output style: upper-case mnemonics and registers, hexadecimal numbers as
// 0xNN (immediates #0xNN, 16-bit values 0xNNNN), the standard SFR names for
// direct addresses 0x80-0xFF and SFR.n for their bits, BYTE.n for the
// bit-addressable RAM, and jump and call targets as absolute code addresses
// or, with a SymbolNamer, as "name" or "name+offset".
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace morvid::core8051 {

inline constexpr std::size_t kMaxInstructionLength = 3;

// A code symbol covering an address: the address is `offset` bytes past the
// start of `name`.
struct CodeName {
  std::string name;
  std::uint16_t offset = 0;
};

// Names code addresses for the disassembler, so that the core needs no symbol
// library. An empty result leaves the address as a number.
class SymbolNamer {
 public:
  virtual ~SymbolNamer() = default;
  virtual std::optional<CodeName> NameCode(std::uint16_t address) const = 0;
};

struct Instruction {
  std::uint16_t address = 0;
  std::uint8_t length = 0;
  std::array<std::uint8_t, kMaxInstructionLength> bytes{};  // the first `length` are used
  std::string text;
  // The code address a jump or call goes to, when it is fixed by the
  // instruction (not for RET, RETI and JMP @A+DPTR).
  std::optional<std::uint16_t> target;
};

// Disassembles the instruction whose first byte is bytes[0], located at code
// address `address`. Empty when `available` bytes do not hold the whole
// instruction.
std::optional<Instruction> Disassemble(const std::uint8_t* bytes, std::size_t available,
                                       std::uint16_t address, const SymbolNamer* names = nullptr);

// The standard name of a special function register (0x80-0xFF), empty for an
// address that has none.
std::optional<std::string> SfrName(std::uint8_t address);

// The text of a bit address: SFR.n for the bits of the bit-addressable SFRs,
// 0xBB.n (byte and bit) for the bits of internal RAM 0x20-0x2F.
std::string BitName(std::uint8_t bitAddress);

}  // namespace morvid::core8051
