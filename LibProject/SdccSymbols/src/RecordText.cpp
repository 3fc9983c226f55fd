/*
 * Turns debug-record text into unsigned decimal or hex numbers, signed decimals, split fields and
 * scoped names. Each reader returns an empty optional on bad input, and the views it returns point
 * into the caller's text.
 */
#include "RecordText.h"

#include <algorithm>
#include <array>
#include <limits>

namespace sdccsymbols {

namespace {

std::optional<uint32_t> ParseInBase(std::string_view text, uint32_t base) {
  // Only digits of the base are accepted: no sign, space or 0x prefix.
  if (text.empty()) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    uint32_t digit;
    if (c >= '0' && c <= '9') {
      digit = static_cast<uint32_t>(c - '0');
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      digit = static_cast<uint32_t>(c - 'a' + 10);
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      digit = static_cast<uint32_t>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
    if (digit >= base) return std::nullopt;
    value = value * base + digit;
    // The 64-bit accumulator is checked after every digit, so it cannot wrap: hex "FFFFFFFF"
    // passes, while "100000000" exceeds 32 bits and is rejected.
    if (value > std::numeric_limits<uint32_t>::max()) return std::nullopt;
  }
  return static_cast<uint32_t>(value);
}

}  // namespace

std::optional<uint32_t> ParseDecimal(std::string_view text) { return ParseInBase(text, 10); }

std::optional<int32_t> ParseSignedDecimal(std::string_view text) {
  const bool negative = !text.empty() && text.front() == '-';
  if (negative) text.remove_prefix(1);
  const std::optional<uint32_t> magnitude = ParseDecimal(text);
  // Only '-' is taken as a sign, and the magnitude must fit int32_t, so "-2147483648" is rejected
  // and "-" alone fails as empty.
  if (!magnitude || *magnitude > static_cast<uint32_t>(std::numeric_limits<int32_t>::max())) return std::nullopt;
  const auto value = static_cast<int32_t>(*magnitude);
  return negative ? -value : value;
}

std::optional<uint32_t> ParseHex(std::string_view text) { return ParseInBase(text, 16); }

std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  // One allocation per call: records are split by the thousand.
  parts.reserve(static_cast<size_t>(std::count(text.begin(), text.end(), separator)) + 1);
  size_t begin = 0;
  for (;;) {
    const size_t end = text.find(separator, begin);
    if (end == std::string_view::npos) {
      parts.push_back(text.substr(begin));
      return parts;
    }
    parts.push_back(text.substr(begin, end - begin));
    begin = end + 1;
  }
}

std::optional<ScopedName> ParseScopedName(std::string_view text) {
  // Four fields, split in place (every symbol, function and address record
  // has a scoped name); a fifth would leave a '$' in the block, no number.
  std::array<std::string_view, 4> fields;
  size_t begin = 0;
  // Three '$' must be found, and whatever follows the third is the block: "Lmain.scale$i$1_0$2"
  // gives owner main.scale, name i, level 1 and block 2.
  for (size_t i = 0; i + 1 < fields.size(); ++i) {
    const size_t end = text.find('$', begin);
    if (end == std::string_view::npos) return std::nullopt;
    fields[i] = text.substr(begin, end - begin);
    begin = end + 1;
  }
  fields.back() = text.substr(begin);
  if (fields[0].empty() || fields[1].empty()) return std::nullopt;
  ScopedName scoped;
  scoped.kind = fields[0].front();
  scoped.owner = fields[0].substr(1);
  scoped.name = fields[1];
  const bool needsOwner = scoped.kind == 'F' || scoped.kind == 'L';
  const bool takesNoOwner = scoped.kind == 'G' || scoped.kind == 'S';
  // F and L need an owner, G and S must have none, and any other kind is rejected.
  if (!(needsOwner && !scoped.owner.empty()) && !(takesNoOwner && scoped.owner.empty())) return std::nullopt;
  // The level may carry a sub-level after '_'; blocks already tell siblings apart.
  const std::string_view levelText = fields[2].substr(0, fields[2].find('_'));
  const std::optional<uint32_t> level = ParseDecimal(levelText);
  const std::optional<uint32_t> block = ParseDecimal(fields[3]);
  if (!level || !block) return std::nullopt;
  // A sub-level, when present, must itself be decimal, so "1_" and "1_x" are rejected.
  if (fields[2].size() > levelText.size() && !ParseDecimal(fields[2].substr(levelText.size() + 1))) return std::nullopt;
  scoped.level = *level;
  scoped.block = *block;
  return scoped;
}

}  // namespace sdccsymbols
