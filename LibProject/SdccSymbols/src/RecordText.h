// Small readers for the pieces every debug-file record is made of: numbers,
// "$"-separated fields and the scoped name "G$name$level$block".
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sdccsymbols {

std::optional<uint32_t> ParseDecimal(std::string_view text);
std::optional<int32_t> ParseSignedDecimal(std::string_view text);
std::optional<uint32_t> ParseHex(std::string_view text);

std::vector<std::string_view> Split(std::string_view text, char separator);

// "G", "Fmain", "Lmain.scale" or "Lscale", or "S" for a struct member.
struct ScopedName {
  char kind = 0;             // 'G', 'F', 'L' or 'S'
  std::string_view owner;    // F: the module; L: "module.function" or "function"
  std::string_view name;
  uint32_t level = 0;        // "1_0" and "1" are both level 1
  uint32_t block = 0;
};

// Reads "<kind><owner>$<name>$<level>$<block>"; empty when malformed.
std::optional<ScopedName> ParseScopedName(std::string_view text);

}  // namespace sdccsymbols
