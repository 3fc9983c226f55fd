// The strict reading of Intel HEX text, written from the format alone, line by
// line, to check the loader's strict mode against:
//   - a line holds nothing but blanks (space, tab, carriage return) or one
//     record, blanks allowed around it;
//   - a record's digits are decoded first (a non-digit, a record shorter than
//     its count or cut off at the end: malformed), then the rest of its line
//     must be blank (malformed), then its checksum must be right, then its
//     type: 0 data, 1 end of file with no data, 2 unsupported, 3 and 5
//     ignored, 4 upper linear address with two data bytes, others malformed;
//   - after the end-of-file record only blank lines may follow; without one
//     the text fails at its last non-blank line (line 1 when there is none);
//   - a data record's address is the upper linear address (its data plus its
//     address field, at most 0xFFFF, shifted by 16) plus its address field,
//     and data running past 4 GB is refused as beyond the image.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "hexloader/HexReader.h"

namespace fuzz {

struct StrictExpected {
  int result = hexloader::kConvertOk;
  uint32_t line = 0;
  std::vector<std::pair<uint32_t, std::vector<uint8_t>>> records;  // non-empty data records
};

inline int StrictHexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

inline bool StrictBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

inline StrictExpected ReadStrictly(std::string_view text) {
  StrictExpected expected;
  auto fail = [&expected](int result, uint32_t line) {
    expected.result = result;
    expected.line = line;
    expected.records.clear();
    return expected;
  };
  std::vector<std::string_view> lines;
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  uint64_t upper = 0;
  bool ended = false;
  uint32_t lastContent = 1;
  for (std::size_t index = 0; index < lines.size(); ++index) {
    const uint32_t number = static_cast<uint32_t>(index + 1);
    std::string_view line = lines[index];
    std::size_t first = 0;
    while (first < line.size() && StrictBlank(line[first])) ++first;
    if (first == line.size()) continue;
    lastContent = number;
    if (ended) return fail(hexloader::kDataAfterEndRecord, number);
    if (line[first] != ':') return fail(hexloader::kMalformedRecord, number);
    // A record may run on into the next lines only to be refused: its digits
    // end at this line's end.
    std::size_t pos = first + 1;
    std::vector<uint8_t> bytes;
    auto readByte = [&]() {
      if (pos + 2 > line.size() || StrictHexValue(line[pos]) < 0 || StrictHexValue(line[pos + 1]) < 0) return false;
      bytes.push_back(static_cast<uint8_t>(StrictHexValue(line[pos]) * 16 + StrictHexValue(line[pos + 1])));
      pos += 2;
      return true;
    };
    bool whole = true;
    for (int i = 0; i < 4 && whole; ++i) whole = readByte();
    for (int i = 0; whole && i < bytes[0] + 1; ++i) whole = readByte();
    if (!whole) return fail(hexloader::kMalformedRecord, number);
    for (std::size_t at = pos; at < line.size(); ++at) {
      if (!StrictBlank(line[at])) return fail(hexloader::kMalformedRecord, number);
    }
    unsigned sum = 0;
    for (uint8_t b : bytes) sum += b;
    if (sum % 256 != 0) return fail(hexloader::kChecksumMismatch, number);
    const uint32_t count = bytes[0];
    const uint32_t address = bytes[1] * 256u + bytes[2];
    const uint8_t type = bytes[3];
    if (type == 0x00) {
      const uint64_t at = upper + address;
      if (at + count > (uint64_t{1} << 32)) return fail(hexloader::kAddressBeyondImage, number);
      if (count != 0) expected.records.push_back({static_cast<uint32_t>(at), {bytes.begin() + 4, bytes.end() - 1}});
    } else if (type == 0x01) {
      if (count != 0) return fail(hexloader::kMalformedRecord, number);
      ended = true;
    } else if (type == 0x02) {
      return fail(hexloader::kUnsupportedRecord, number);
    } else if (type == 0x04) {
      if (count != 2) return fail(hexloader::kMalformedRecord, number);
      const uint64_t value = bytes[4] * 256u + bytes[5] + address;
      upper = (value > 0xFFFF ? 0xFFFF : value) << 16;
    } else if (type != 0x03 && type != 0x05) {
      return fail(hexloader::kMalformedRecord, number);
    }
  }
  if (!ended) return fail(hexloader::kMissingEndRecord, lastContent);
  return expected;
}

}  // namespace fuzz
