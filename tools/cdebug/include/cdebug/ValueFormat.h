// Text of values as the 8051 and SDCC keep them: multi-byte integers and
// IEEE single floats little-endian, pointers of one or two bytes into the
// space their type names, and generic pointers of three bytes whose highest
// byte tags the space.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sdccsymbols/Types.h"

namespace morvid::cdebug {

enum class Format { kNatural, kHex, kSigned, kUnsigned, kChar };

// A value shown: a scalar's text, or an array's elements and a struct's
// members as children (text then empty, or the reason nothing can be shown).
struct Shown {
  std::string name;   // expression, member name or "[i]"
  std::string type;   // C type
  std::string text;
  bool failed = false;  // text says why there is no value
  std::vector<Shown> children;
  uint32_t omitted = 0;  // array elements beyond those shown
};

// "{x = 3, y = -4}", "{1, 2, 3...}" for aggregates; the text otherwise.
std::string FlatText(const Shown& shown);

uint64_t LittleEndian(const std::vector<uint8_t>& bytes);
std::vector<uint8_t> ToLittleEndian(uint64_t value, uint32_t size);
// The integer a scalar of `type` holds (floats truncated, bits extracted,
// pointers their address).
int64_t IntegerOf(const sdccsymbols::Type& type, const std::vector<uint8_t>& bytes);
double RealOf(const sdccsymbols::Type& type, const std::vector<uint8_t>& bytes);
bool IsInteger(const sdccsymbols::Type& type);

// Where a pointer points: a host space byte, or none for a generic
// pointer's unknown tag.
struct PointerValue {
  std::optional<uint8_t> space;
  uint16_t address = 0;
  uint8_t tag = 0;  // generic pointers
};
PointerValue DecodePointer(const sdccsymbols::Type& type, const std::vector<uint8_t>& bytes);
// The bytes of a pointer of `type` to address in space (generic: with its tag).
std::vector<uint8_t> EncodePointer(const sdccsymbols::Type& type, uint8_t space, uint16_t address);
// The host space a pointer of this space points into (generic: none).
std::optional<uint8_t> HostSpaceOf(sdccsymbols::Space space);
const char* HostSpaceName(uint8_t space);

// A scalar's text: integers, chars, floats, pointers, bits.
std::string FormatScalar(const sdccsymbols::Type& type, const std::vector<uint8_t>& bytes, Format format);

}  // namespace morvid::cdebug
