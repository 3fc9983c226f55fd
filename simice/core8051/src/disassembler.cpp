// Fills the operand placeholders of kOpcodeTable's templates from the
// instruction bytes. A template is "MNEMONIC op1,op2,...". An operand that is
// a placeholder reads the operand bytes after the opcode in encoding order; a
// placeholder with a byte index, as in "direct[2]", reads that byte of the
// instruction instead (MOV direct,direct encodes its source first). Any other
// operand (A, R3, @R0, C, DPTR, @A+DPTR, ...) is copied as it stands.
#include "core8051/disassembler.h"

#include <cstdio>
#include <string_view>
#include <utility>

#include "core8051/cpu8051.h"
#include "core8051/opcode_table.h"

namespace morvid::core8051 {
namespace {

enum class OperandKind { Literal, Addr11, Addr16, Rel, Direct, Data, Data16, Bit, NotBit };

struct Placeholder {
  std::string_view name;
  OperandKind kind;
  std::size_t width;  // operand bytes it reads
};

// Names must match exactly, so "#data" and "#data16" never shadow each other. The width is how far
// an operand without [N] advances the read position.
constexpr Placeholder kPlaceholders[] = {
    {"addr11", OperandKind::Addr11, 1}, {"addr16", OperandKind::Addr16, 2},
    {"rel", OperandKind::Rel, 1},       {"direct", OperandKind::Direct, 1},
    {"#data", OperandKind::Data, 1},    {"#data16", OperandKind::Data16, 2},
    {"bit", OperandKind::Bit, 1},       {"/bit", OperandKind::NotBit, 1},
};

constexpr std::pair<std::uint8_t, const char*> kSfrNames[] = {
    {sfr::P0, "P0"},     {sfr::SP, "SP"},     {sfr::DPL, "DPL"},   {sfr::DPH, "DPH"},
    {sfr::PCON, "PCON"}, {sfr::TCON, "TCON"}, {sfr::TMOD, "TMOD"}, {sfr::TL0, "TL0"},
    {sfr::TL1, "TL1"},   {sfr::TH0, "TH0"},   {sfr::TH1, "TH1"},   {sfr::P1, "P1"},
    {sfr::SCON, "SCON"}, {sfr::SBUF, "SBUF"}, {sfr::P2, "P2"},     {sfr::IE, "IE"},
    {sfr::P3, "P3"},     {sfr::IP, "IP"},     {sfr::PSW, "PSW"},   {sfr::ACC, "ACC"},
    {sfr::B, "B"},
};

constexpr std::uint8_t kFirstSfr = 0x80;
constexpr std::uint8_t kBitRamBase = 0x20;  // bits 0x00-0x7F live in RAM 0x20-0x2F
constexpr std::uint8_t kBitsPerByte = 8;
constexpr std::uint8_t kBitIndexMask = 0x07;
// For addr11 targets the top five bits come from the address after the instruction, bits 10-8 from
// opcode bits 7-5, and bits 7-0 from the operand byte.
constexpr std::uint16_t kAddr11PageMask = 0xF800;
constexpr unsigned kAddr11HighShift = 3;  // opcode bits 7-5 are address bits 10-8
constexpr std::uint8_t kAddr11OpcodeBits = 0xE0;

// Produces zero-padded upper-case hex with a 0x prefix; Hex(0x5, 2) gives "0x05". The 8-byte
// buffer holds the prefix, up to five digits and the terminator.
std::string Hex(unsigned value, int digits) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%0*X", digits, value);
  return text;
}

// Addresses listed in kSfrNames print by name, and any other address as two hex digits.
std::string DirectName(std::uint8_t address) {
  if (auto name = SfrName(address)) return *name;
  return Hex(address, 2);
}

// With a namer, a symbol at offset 4 prints as name+4 and one at offset 0 as the bare name.
// Without a namer, or when NameCode finds nothing, the target prints as four hex digits.
std::string CodeTarget(std::uint16_t target, const SymbolNamer* names) {
  if (names != nullptr) {
    if (auto symbol = names->NameCode(target)) {
      if (symbol->offset == 0) return symbol->name;
      return symbol->name + "+" + std::to_string(symbol->offset);
    }
  }
  return Hex(target, 4);
}

struct Operand {
  OperandKind kind = OperandKind::Literal;
  std::string_view text;              // the operand as written, for literals
  std::optional<std::size_t> byteAt;  // explicit byte index, "[N]"
};

// Splits off an optional trailing "[N]", reading N as decimal digits, then looks the remaining
// name up in kPlaceholders. A name that is not found stays Literal and keeps its full text.
Operand ParseOperand(std::string_view text) {
  Operand operand;
  operand.text = text;
  std::string_view name = text;
  if (const auto open = text.find('['); open != std::string_view::npos && text.back() == ']') {
    name = text.substr(0, open);
    std::size_t at = 0;
    for (const char digit : text.substr(open + 1, text.size() - open - 2)) {
      at = at * 10 + static_cast<std::size_t>(digit - '0');
    }
    operand.byteAt = at;
  }
  for (const Placeholder& p : kPlaceholders) {
    if (p.name == name) operand.kind = p.kind;
  }
  return operand;
}

// Literal has no entry in kPlaceholders, so its width is 0 and it does not move the read position.
std::size_t Width(OperandKind kind) {
  for (const Placeholder& p : kPlaceholders) {
    if (p.kind == kind) return p.width;
  }
  return 0;
}

}  // namespace

// Linear search of kSfrNames; addresses not listed give nullopt.
std::optional<std::string> SfrName(std::uint8_t address) {
  for (const auto& [sfrAddress, name] : kSfrNames) {
    if (sfrAddress == address) return std::string(name);
  }
  return std::nullopt;
}

// A bit address from 0x80 up names the SFR byte with the low three bits cleared, so 0xE3 is bit 3
// of byte 0xE0. Below 0x80 it maps into RAM 0x20-0x2F: 0x0B is in byte 0x20 + 0x0B/8 = 0x21 and
// prints as "0x21.3".
std::string BitName(std::uint8_t bitAddress) {
  const auto bit = static_cast<unsigned>(bitAddress & kBitIndexMask);
  if (bitAddress >= kFirstSfr) {
    return DirectName(static_cast<std::uint8_t>(bitAddress & ~kBitIndexMask)) + "." +
           std::to_string(bit);
  }
  return Hex(kBitRamBase + bitAddress / kBitsPerByte, 2) + "." + std::to_string(bit);
}

std::optional<Instruction> Disassemble(const std::uint8_t* bytes, std::size_t available,
                                       std::uint16_t address, const SymbolNamer* names) {
  // Fails without reading past available when there are no bytes, or fewer than the opcode's table
  // length.
  if (available == 0) return std::nullopt;
  const OpcodeInfo& info = kOpcodeTable[bytes[0]];
  if (available < info.length) return std::nullopt;

  Instruction in;
  in.address = address;
  in.length = info.length;
  for (std::size_t i = 0; i < info.length && i < kMaxInstructionLength; ++i) in.bytes[i] = bytes[i];
  // Indexes past the instruction's length give 0 rather than reading beyond it.
  const auto byteAt = [&](std::size_t i) -> std::uint8_t {
    return i < in.length ? in.bytes[i] : 0;
  };
  // The address of the following instruction, wrapping at 16 bits; relative and addr11 targets are
  // computed from it.
  const auto next = static_cast<std::uint16_t>(address + in.length);

  const std::string_view tmpl = info.mnemonic;
  // A template without a space has no operands: space is npos, the loop below does not run, and
  // only the mnemonic remains.
  const std::size_t space = tmpl.find(' ');
  in.text = std::string(tmpl.substr(0, space));
  std::size_t cursor = 1;  // next operand byte read in encoding order
  char separator = ' ';
  // from sits on the space or comma before each operand, and the operand runs to the next comma or
  // the end. In a template such as "CJNE A,#data,rel", A is literal and reads nothing, #data reads
  // byte 1 and moves the cursor to 2, and rel reads byte 2.
  for (std::size_t from = space; from != std::string_view::npos;) {
    const std::size_t comma = tmpl.find(',', from + 1);
    const Operand op = ParseOperand(tmpl.substr(from + 1, comma == std::string_view::npos
                                                              ? std::string_view::npos
                                                              : comma - from - 1));
    from = comma;
    std::size_t at = cursor;
    // An explicit index reads that byte and leaves the cursor alone, so later operands without an
    // index are not shifted.
    if (op.byteAt) {
      at = *op.byteAt;
    } else {
      cursor += Width(op.kind);
    }
    const std::uint8_t b = byteAt(at);
    // The first operand follows a space and every later one a comma.
    in.text += separator;
    separator = ',';
    switch (op.kind) {
      case OperandKind::Literal:
        in.text += op.text;
        break;
      case OperandKind::Addr11: {
        // For example, next 0x0802, opcode 0x31 and operand 0x23 give 0x0800 | (0x20 << 3) | 0x23
        // = 0x0923.
        const auto target = static_cast<std::uint16_t>(
            (next & kAddr11PageMask) | ((in.bytes[0] & kAddr11OpcodeBits) << kAddr11HighShift) | b);
        in.target = target;
        in.text += CodeTarget(target, names);
        break;
      }
      case OperandKind::Addr16: {
        // The first operand byte is the high byte of the target.
        const auto target = static_cast<std::uint16_t>((b << 8) | byteAt(at + 1));
        in.target = target;
        in.text += CodeTarget(target, names);
        break;
      }
      case OperandKind::Rel: {
        // The operand is signed: next 0x0105 with 0xFE (-2) gives 0x0103.
        const auto target = static_cast<std::uint16_t>(next + static_cast<std::int8_t>(b));
        in.target = target;
        in.text += CodeTarget(target, names);
        break;
      }
      case OperandKind::Direct:
        in.text += DirectName(b);
        break;
      case OperandKind::Data:
        in.text += "#" + Hex(b, 2);
        break;
      case OperandKind::Data16:
        in.text += "#" + Hex(static_cast<unsigned>((b << 8) | byteAt(at + 1)), 4);
        break;
      case OperandKind::Bit:
        in.text += BitName(b);
        break;
      case OperandKind::NotBit:
        in.text += "/" + BitName(b);
        break;
    }
  }
  return in;
}

}  // namespace morvid::core8051
