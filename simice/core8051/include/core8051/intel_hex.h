// Intel HEX reader for program images: record types 00 (data), 01 (end of
// file), 02 (extended segment address), 04 (extended linear address); the
// start-address records 03 and 05 are accepted and ignored. Every record's
// checksum is verified. Lines after the end-of-file record are ignored.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace morvid::core8051 {

class Cpu8051;

// Bytes that belong at consecutive addresses starting at address.
struct HexSegment {
  std::uint32_t address = 0;
  std::vector<std::uint8_t> bytes;
};

struct HexImage {
  std::vector<HexSegment> segments;  // in file order, one per data record
};

struct HexParseResult {
  bool ok = false;
  std::string error;  // "line N: <what is wrong>" when !ok
  HexImage image;
};

HexParseResult ParseIntelHex(std::string_view text);

// The image as a debugger's loader holds it: data records that continue one
// another joined into one block, in file order, empty records dropped.
std::vector<HexSegment> ContiguousBlocks(const HexImage& image);

// Writes every segment into code memory. False with a message, and code
// memory possibly partly written, when a segment lies beyond the code size.
bool LoadHexImage(Cpu8051& cpu, const HexImage& image, std::string& error);

}  // namespace morvid::core8051
