// Intel HEX parsing and loading into code memory.
#include "core8051/intel_hex.h"

#include <optional>

#include "core8051/cpu8051.h"

namespace morvid::core8051 {
namespace {

namespace record {
constexpr std::uint8_t DATA = 0x00;
constexpr std::uint8_t END_OF_FILE = 0x01;
constexpr std::uint8_t EXTENDED_SEGMENT = 0x02;
constexpr std::uint8_t START_SEGMENT = 0x03;
constexpr std::uint8_t EXTENDED_LINEAR = 0x04;
constexpr std::uint8_t START_LINEAR = 0x05;
}  // namespace record

// Byte count, two address bytes, type, checksum.
constexpr std::size_t kRecordOverhead = 5;

// Accepts either case. Any other character yields nullopt, which the parser reports as an invalid
// hex digit.
std::optional<std::uint8_t> HexDigit(char ch) {
  if (ch >= '0' && ch <= '9') return static_cast<std::uint8_t>(ch - '0');
  if (ch >= 'a' && ch <= 'f') return static_cast<std::uint8_t>(ch - 'a' + 10);
  if (ch >= 'A' && ch <= 'F') return static_cast<std::uint8_t>(ch - 'A' + 10);
  return std::nullopt;
}

// Strips trailing CR, spaces and tabs so that CRLF files and padded lines parse. Leading
// whitespace is kept and then fails the ':' check.
std::string_view trimRight(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) {
    line.remove_suffix(1);
  }
  return line;
}

// Prefixes a message with its 1-based line number.
std::string at(std::size_t lineNumber, const std::string& what) {
  return "line " + std::to_string(lineNumber) + ": " + what;
}

// "0x" and the value in the given number of upper-case hex digits.
std::string hexText(std::uint32_t value, int digits) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text = "0x";
  // Emits exactly the requested number of nibbles, most significant first, so higher bits are
  // dropped: hexText(0x1234, 2) gives "0x34".
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) text += kDigits[(value >> shift) & 0xFu];
  return text;
}

std::string HexByte(unsigned value) { return hexText(value, 2); }

}  // namespace

HexParseResult ParseIntelHex(std::string_view text) {
  HexParseResult result;
  std::uint32_t base = 0;
  // Counts every line, blank ones included, so messages match the file's own line numbers.
  std::size_t lineNumber = 0;
  bool sawEnd = false;
  // Parsing stops right after the end-of-file record, and whatever follows is never read or
  // checked.
  while (!text.empty() && !sawEnd) {
    const std::size_t newline = text.find('\n');
    std::string_view line = trimRight(text.substr(0, newline));
    // A last line without '\n' is taken whole and leaves text empty.
    text = newline == std::string_view::npos ? std::string_view{} : text.substr(newline + 1);
    ++lineNumber;
    if (line.empty()) continue;
    if (line.front() != ':') {
      result.error = at(lineNumber, "record does not start with ':'");
      return result;
    }
    line.remove_prefix(1);
    if (line.size() % 2 != 0) {
      result.error = at(lineNumber, "odd number of hex digits");
      return result;
    }
    std::vector<std::uint8_t> bytes;
    bytes.reserve(line.size() / 2);
    for (std::size_t i = 0; i < line.size(); i += 2) {
      const auto high = HexDigit(line[i]);
      const auto low = HexDigit(line[i + 1]);
      if (!high || !low) {
        result.error = at(lineNumber, "invalid hex digit");
        return result;
      }
      bytes.push_back(static_cast<std::uint8_t>((*high << 4) | *low));
    }
    // The first byte is the data count, and a record is that count plus five overhead bytes. This
    // is checked before bytes[0..3] are indexed. ":00000001FF" has five bytes, which matches 5 +
    // 0.
    if (bytes.size() < kRecordOverhead || bytes.size() != kRecordOverhead + bytes[0]) {
      result.error = at(lineNumber, "record length does not match its byte count");
      return result;
    }
    unsigned sum = 0;
    for (std::uint8_t b : bytes) sum += b;
    // All bytes, the checksum included, must sum to 0 modulo 256. expected is the two's complement
    // of the sum without the checksum: if the other bytes sum to 0x101, expected is 0x100 - 0x01 =
    // 0xFF.
    if ((sum & 0xFFu) != 0) {
      const unsigned expected = (0x100u - ((sum - bytes.back()) & 0xFFu)) & 0xFFu;
      result.error = at(lineNumber, "checksum mismatch (record has " + HexByte(bytes.back()) + ", expected " +
                                        HexByte(expected) + ")");
      return result;
    }
    const std::uint8_t count = bytes[0];
    const std::uint16_t offset = static_cast<std::uint16_t>((bytes[1] << 8) | bytes[2]);
    const std::uint8_t type = bytes[3];
    const std::uint8_t* data = bytes.data() + 4;
    switch (type) {
      case record::DATA:
        // Zero-length data records add no segment.
        if (count != 0) {
          // base is 32-bit, so an offset of 0x0010 after a base of 0x10000 gives 0x10010 rather
          // than wrapping at 64 KiB.
          result.image.segments.push_back({base + offset, std::vector<std::uint8_t>(data, data + count)});
        }
        break;
      case record::END_OF_FILE:
        sawEnd = true;
        break;
      case record::EXTENDED_SEGMENT:
      case record::EXTENDED_LINEAR: {
        if (count != 2) {
          result.error = at(lineNumber, "extended address record must carry 2 bytes");
          return result;
        }
        const std::uint32_t value = static_cast<std::uint32_t>((data[0] << 8) | data[1]);
        // A segment base is the value times 16 and a linear base the value times 65536, so 0x1000
        // gives 0x10000 as a segment base and 0x10000000 as a linear one. Each such record
        // replaces the base for the data records that follow.
        base = type == record::EXTENDED_SEGMENT ? value << 4 : value << 16;
        break;
      }
      case record::START_SEGMENT:
      case record::START_LINEAR:
        break;
      default:
        result.error = at(lineNumber, "unsupported record type " + HexByte(type));
        return result;
    }
  }
  // Reached when the text runs out before an end-of-file record; this message carries no line
  // prefix.
  if (!sawEnd) {
    result.error = "missing end-of-file record";
    return result;
  }
  result.ok = true;
  return result;
}

std::vector<HexSegment> ContiguousBlocks(const HexImage& image) {
  std::vector<HexSegment> blocks;
  for (const HexSegment& segment : image.segments) {
    if (segment.bytes.empty()) continue;
    // Segments join only when one starts exactly where the previous block ends: 16 bytes at 0x0000
    // followed by 16 at 0x0010 become 32 bytes at 0x0000. A gap, overlap or backward step starts a
    // new block.
    if (!blocks.empty() && blocks.back().address + blocks.back().bytes.size() == segment.address) {
      blocks.back().bytes.insert(blocks.back().bytes.end(), segment.bytes.begin(), segment.bytes.end());
    } else {
      blocks.push_back(segment);
    }
  }
  return blocks;
}

bool LoadHexImage(Cpu8051& cpu, const HexImage& image, std::string& error) {
  for (const HexSegment& segment : image.segments) {
    // Segments load in order, and loading stops at the first one that does not fit, leaving the
    // earlier ones written.
    if (!cpu.LoadCode(segment.address, segment.bytes)) {
      // Addresses above 0xFFFF print with eight digits, others with four.
      error = "data at " + hexText(segment.address, segment.address > 0xFFFFu ? 8 : 4) + " (" + std::to_string(segment.bytes.size()) +
              " bytes) does not fit the code size of " + std::to_string(cpu.CodeSize()) + " bytes";
      return false;
    }
  }
  return true;
}

}  // namespace morvid::core8051
