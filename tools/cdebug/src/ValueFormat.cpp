/*
 * Turns the little-endian bytes of a variable, as read from the target, into numbers and text
 * according to its SDCC type. RawOf extracts integers, bits and bit-fields, which are then sign
 * extended on the value's own width. Floats are reinterpreted as 32-bit IEEE values. Pointers are
 * split into a 16-bit address and a memory space, taken either from the pointer's declared space
 * or from the tag byte of a three-byte generic pointer. FormatScalar combines these for one scalar
 * in a chosen format, and FlatText writes a whole Shown tree with its children on one line.
 */
#include "cdebug/ValueFormat.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "cdebug/TargetMemory.h"

namespace morvid::cdebug {
namespace {

using sdccsymbols::Space;
using sdccsymbols::Type;
using sdccsymbols::TypeKind;

// Tags of SDCC's generic pointers (their highest byte).
constexpr uint8_t kTagXdata = 0x00;
constexpr uint8_t kTagIdata = 0x40;
constexpr uint8_t kTagPdata = 0x60;
constexpr uint8_t kTagCode = 0x80;
constexpr uint32_t kGenericPointerBytes = 3;

// Output longer than 63 characters is cut off by snprintf.
std::string Printf(const char* format, auto... values) {
  char text[64];
  std::snprintf(text, sizeof text, format, values...);
  return text;
}

std::string CharText(uint8_t c) {
  switch (c) {
    case '\0': return "'\\0'";
    case '\n': return "'\\n'";
    case '\r': return "'\\r'";
    case '\t': return "'\\t'";
    case '\'': return "'\\''";
    case '\\': return "'\\\\'";
    default: break;
  }
  // Printable ASCII is shown as itself and other bytes as a hex escape, so 0xA9 gives '\xa9'.
  if (c >= 0x20 && c < 0x7F) return std::string("'") + static_cast<char>(c) + "'";
  return Printf("'\\x%02x'", c);
}

// Guards the shift, because 1ULL << 64 is undefined; 64 or more bits give all ones.
uint64_t Mask(uint32_t bits) { return bits >= 64 ? ~0ULL : (1ULL << bits) - 1; }

int64_t SignExtend(uint64_t value, uint32_t bits) {
  if (bits == 0 || bits >= 64) return static_cast<int64_t>(value);
  const uint64_t sign = 1ULL << (bits - 1);
  value &= Mask(bits);
  // Flipping and then subtracting the sign bit extends it: 0xFE on 8 bits gives 0x7E - 0x80 = -2.
  return static_cast<int64_t>((value ^ sign) - sign);
}

uint32_t ValueBits(const Type& type) {
  if (type.kind == TypeKind::kBitField || type.kind == TypeKind::kSbit || type.kind == TypeKind::kBool) {
    // A bit type with no width recorded is taken as one bit.
    return type.bitWidth != 0 ? type.bitWidth : 1;
  }
  return type.size * 8;
}

uint64_t RawOf(const Type& type, const std::vector<uint8_t>& bytes) {
  uint64_t raw = LittleEndian(bytes);
  // Bit-field bits are shifted down before masking: offset 3 and width 4 on byte 0x58 give 0x0B &
  // 0xF = 11.
  if (type.kind == TypeKind::kBitField) raw >>= type.bitOffset;
  return raw & Mask(ValueBits(type));
}

}  // namespace

std::string FlatText(const Shown& shown) {
  if (shown.children.empty() && shown.omitted == 0) return shown.text;
  // Children whose names start with '[' are array elements and are listed without names; the first
  // child decides this for all of them.
  const bool named = !shown.children.empty() && shown.children.front().name.front() != '[';
  std::string text = "{";
  for (std::size_t i = 0; i < shown.children.size(); ++i) {
    if (i != 0) text += ", ";
    if (named) text += shown.children[i].name + " = ";
    text += FlatText(shown.children[i]);
  }
  if (shown.omitted != 0) text += "... (" + std::to_string(shown.omitted) + " more)";
  return text + "}";
}

uint64_t LittleEndian(const std::vector<uint8_t>& bytes) {
  uint64_t value = 0;
  // Walks from the last byte so that the first byte ends up lowest: {0x34, 0x12} gives 0x1234.
  for (std::size_t i = bytes.size(); i-- > 0;) value = (value << 8) | bytes[i];
  return value;
}

std::vector<uint8_t> ToLittleEndian(uint64_t value, uint32_t size) {
  std::vector<uint8_t> bytes(size);
  for (uint32_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
  return bytes;
}

bool IsInteger(const Type& type) {
  switch (type.kind) {
    case TypeKind::kBool:
    case TypeKind::kChar:
    case TypeKind::kShort:
    case TypeKind::kInt:
    case TypeKind::kLong:
    case TypeKind::kBitField:
    case TypeKind::kSbit: return true;
    default: return false;
  }
}

int64_t IntegerOf(const Type& type, const std::vector<uint8_t>& bytes) {
  // IntegerOf and RealOf call each other only for the other's kind, so the recursion never loops.
  if (type.kind == TypeKind::kFloat) return static_cast<int64_t>(RealOf(type, bytes));
  if (type.kind == TypeKind::kPointer) return DecodePointer(type, bytes).address;
  const uint64_t raw = RawOf(type, bytes);
  return type.isSigned ? SignExtend(raw, ValueBits(type)) : static_cast<int64_t>(raw);
}

double RealOf(const Type& type, const std::vector<uint8_t>& bytes) {
  if (type.kind != TypeKind::kFloat) return static_cast<double>(IntegerOf(type, bytes));
  const auto bits = static_cast<uint32_t>(LittleEndian(bytes));
  float value = 0;
  // memcpy reinterprets the 32 bits as the host's float without breaking aliasing rules; only the
  // low four bytes count.
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

std::optional<uint8_t> HostSpaceOf(Space space) {
  switch (space) {
    case Space::kInternalRam:
    case Space::kBit:
    case Space::kSfr:
    case Space::kSbit:
    case Space::kRegisters: return kSpaceData;
    case Space::kIndirectRam:
    case Space::kInternalStack: return kSpaceIdata;
    case Space::kExternalRam: return kSpaceXdata;
    case Space::kPagedExternalRam:
    case Space::kExternalStack: return kSpacePdata;
    case Space::kCode: return kSpaceCode;
    default: return std::nullopt;
  }
}

const char* HostSpaceName(uint8_t space) {
  switch (space) {
    case kSpaceData: return "data";
    case kSpaceIdata: return "idata";
    case kSpaceXdata: return "xdata";
    case kSpacePdata: return "pdata";
    case kSpaceCode: return "code";
    default: return "?";
  }
}

PointerValue DecodePointer(const Type& type, const std::vector<uint8_t>& bytes) {
  PointerValue pointer;
  const std::size_t addressBytes = std::min<std::size_t>(bytes.size(), 2);
  pointer.address = static_cast<uint16_t>(LittleEndian({bytes.begin(), bytes.begin() + addressBytes}));
  // A non-generic pointer of one or two bytes takes its space from the declared pointer space.
  if (type.pointerSpace != Space::kGeneric && type.size < kGenericPointerBytes) {
    pointer.space = HostSpaceOf(type.pointerSpace);
    return pointer;
  }
  // Otherwise the third byte is the tag, and an unknown tag leaves the space empty, so
  // FormatScalar prints the raw tag. Bytes {0x10, 0x20, 0x80} give code address 0x2010.
  pointer.tag = bytes.size() >= kGenericPointerBytes ? bytes[2] : 0;
  switch (pointer.tag) {
    case kTagXdata: pointer.space = kSpaceXdata; break;
    case kTagIdata: pointer.space = kSpaceIdata; break;
    case kTagPdata: pointer.space = kSpacePdata; break;
    case kTagCode: pointer.space = kSpaceCode; break;
    default: break;
  }
  return pointer;
}

std::vector<uint8_t> EncodePointer(const Type& type, uint8_t space, uint16_t address) {
  std::vector<uint8_t> bytes = ToLittleEndian(address, type.size);
  if (type.size >= kGenericPointerBytes) {
    switch (space) {
      case kSpaceXdata: bytes[2] = kTagXdata; break;
      case kSpaceCode: bytes[2] = kTagCode; break;
      case kSpacePdata: bytes[2] = kTagPdata; break;
      // Data, and any other space, get the idata tag.
      default: bytes[2] = kTagIdata; break;
    }
  }
  return bytes;
}

std::string FormatScalar(const Type& type, const std::vector<uint8_t>& bytes, Format format) {
  if (type.kind == TypeKind::kPointer) {
    const PointerValue pointer = DecodePointer(type, bytes);
    if (!pointer.space) return Printf("(generic, tag 0x%02x) 0x%04x", pointer.tag, pointer.address);
    return Printf("(%s*) 0x%04x", HostSpaceName(*pointer.space), pointer.address);
  }
  const uint32_t bits = ValueBits(type);
  // Float bytes are not masked; their raw bit pattern is what the hex and integer formats show.
  const uint64_t raw = type.kind == TypeKind::kFloat ? LittleEndian(bytes) : RawOf(type, bytes);
  switch (format) {
    // One hex digit per four bits, rounded up: a 16-bit int prints four digits and a 1-bit sbit
    // prints one.
    case Format::kHex: return Printf("0x%0*" PRIx64, static_cast<int>((bits + 3) / 4), raw);
    case Format::kSigned: return std::to_string(SignExtend(raw, bits));
    case Format::kUnsigned: return std::to_string(raw);
    case Format::kChar:
      // The char format reads only the low byte and shows it both as a signed number and as a
      // quoted character.
      return std::to_string(SignExtend(raw & 0xFF, 8)) + " " + CharText(static_cast<uint8_t>(raw));
    case Format::kNatural: break;
  }
  // %.9g gives enough digits for a float to read back unchanged.
  if (type.kind == TypeKind::kFloat) return Printf("%.9g", RealOf(type, bytes));
  const int64_t value = IntegerOf(type, bytes);
  if (type.kind == TypeKind::kChar) return std::to_string(value) + " " + CharText(static_cast<uint8_t>(raw));
  return std::to_string(value);
}

}  // namespace morvid::cdebug
