// Reading Intel HEX records from text and placing their data into the image.
#include "hexloader/HexRecords.h"

#include <algorithm>
#include <array>
#include <cinttypes>

#include "ConsoleTexts.h"

namespace hexloader {
namespace {

constexpr char kRecordMark = ':';
constexpr char kLineEnd = '\n';
constexpr char kCarriageReturn = '\r';
constexpr uint8_t kNotHexDigit = 0xFF;
constexpr int kNibbleBits = 4;
constexpr int kByteBits = 8;
constexpr int kUpperAddressShift = 16;
// Largest upper linear address value kept. Any non-zero value already puts
// data beyond every image; larger record values are clamped to this one so
// that the address arithmetic cannot wrap.
constexpr uint64_t kMaxUpperValue = 0xFFFF;

// Byte positions inside a decoded record.
constexpr std::size_t kCountByte = 0;
constexpr std::size_t kAddressHighByte = 1;
constexpr std::size_t kAddressLowByte = 2;
constexpr std::size_t kTypeByte = 3;
constexpr std::size_t kHeaderSize = 4;    // count, address high, address low, type
constexpr std::size_t kChecksumSize = 1;  // present, value not checked
constexpr std::size_t kMaxDataSize = 0xFF;
constexpr std::size_t kMaxRecordSize = kHeaderSize + kMaxDataSize + kChecksumSize;

enum RecordType : uint8_t {
  kDataRecord = 0x00,
  kEndOfFileRecord = 0x01,
  kExtendedSegmentRecord = 0x02,
  kExtendedLinearRecord = 0x04,
};

constexpr std::array<uint8_t, 256> kHexDigitValue = [] {
  std::array<uint8_t, 256> values{};
  values.fill(kNotHexDigit);
  for (int digit = 0; digit < 10; ++digit) values['0' + digit] = static_cast<uint8_t>(digit);
  for (int digit = 0; digit < 6; ++digit) {
    values['a' + digit] = static_cast<uint8_t>(10 + digit);
    values['A' + digit] = static_cast<uint8_t>(10 + digit);
  }
  return values;
}();

enum class DecodeStatus { kOk, kNotHex, kCutOff };

// Decodes byte pairs of hexadecimal digits from `text` starting at `pos`.
class RecordDecoder {
 public:
  RecordDecoder(std::string_view text, std::size_t pos) : m_text(text), m_pos(pos) {}

  // Appends `count` bytes to `record` at `size`.
  DecodeStatus Decode(uint8_t* record, std::size_t& size, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      if (m_text.size() - m_pos < 2) {
        // A single digit left before the end is still a cut-off record, but
        // a stray non-digit there is reported as what it is.
        if (m_pos < m_text.size() && Digit(m_pos) == kNotHexDigit) return Bad(m_pos);
        return DecodeStatus::kCutOff;
      }
      const uint8_t high = Digit(m_pos);
      const uint8_t low = Digit(m_pos + 1);
      if (high == kNotHexDigit) return Bad(m_pos);
      if (low == kNotHexDigit) return Bad(m_pos + 1);
      record[size++] = static_cast<uint8_t>((high << kNibbleBits) | low);
      m_pos += 2;
    }
    return DecodeStatus::kOk;
  }

  std::size_t Position() const { return m_pos; }
  char BadCharacter() const { return m_bad; }

 private:
  uint8_t Digit(std::size_t at) const { return kHexDigitValue[static_cast<unsigned char>(m_text[at])]; }
  DecodeStatus Bad(std::size_t at) {
    m_bad = m_text[at];
    return DecodeStatus::kNotHex;
  }

  std::string_view m_text;
  std::size_t m_pos;
  char m_bad = 0;
};

uint32_t LineOf(std::string_view text, std::size_t pos) {
  return 1 + static_cast<uint32_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(pos), kLineEnd));
}

RecordOutcome Fail(int result, uint32_t line, std::string message) {
  RecordOutcome outcome;
  outcome.result = result;
  outcome.line = line;
  outcome.message = std::move(message);
  return outcome;
}

std::string Format(const char* format, auto... values) {
  char buffer[160];
  std::snprintf(buffer, sizeof buffer, format, values...);
  return buffer;
}

void Print(std::FILE* console, const char* text) {
  if (console != nullptr) std::fputs(text, console);
}

// The failure for a record starting at `mark` that could not be decoded.
RecordOutcome Malformed(std::string_view text, std::size_t mark, DecodeStatus status, char bad) {
  const uint32_t line = LineOf(text, mark);
  if (status == DecodeStatus::kCutOff) {
    return Fail(kMalformedRecord, line, Format("the record at line %u is cut off at the end of the file", line));
  }
  if (bad == kLineEnd || bad == kCarriageReturn) {
    return Fail(kMalformedRecord, line, Format("the record at line %u is shorter than its byte count says", line));
  }
  return Fail(kMalformedRecord, line,
              Format("the record at line %u holds a character that is not a hexadecimal digit (0x%02X)", line,
                     static_cast<unsigned>(static_cast<unsigned char>(bad))));
}

}  // namespace

RecordOutcome PlaceHexRecords(std::string_view text, uint8_t* image, uint32_t imageSize, std::FILE* console) {
  uint64_t upperLinearAddress = 0;
  std::array<uint8_t, kMaxRecordSize> record{};

  for (std::size_t mark = text.find(kRecordMark); mark != std::string_view::npos;) {
    RecordDecoder decoder(text, mark + 1);
    std::size_t size = 0;
    DecodeStatus status = decoder.Decode(record.data(), size, kHeaderSize);
    if (status == DecodeStatus::kOk) status = decoder.Decode(record.data(), size, record[kCountByte] + kChecksumSize);
    if (status != DecodeStatus::kOk) return Malformed(text, mark, status, decoder.BadCharacter());

    const uint32_t count = record[kCountByte];
    const uint32_t address = (static_cast<uint32_t>(record[kAddressHighByte]) << kByteBits) | record[kAddressLowByte];
    const uint8_t* data = record.data() + kHeaderSize;
    switch (record[kTypeByte]) {
      case kDataRecord:
        for (uint32_t j = 0; j < count; ++j) {
          const uint64_t position = upperLinearAddress + address + j;
          if (position >= imageSize) {
            Print(console, console::kAddressOverSize);
            const uint32_t line = LineOf(text, mark);
            RecordOutcome outcome =
                Fail(kAddressBeyondImage, line,
                     Format("data at address 0x%" PRIX64 " at line %u lies beyond the image of %u bytes", position,
                            line, imageSize));
            outcome.address = position;
            return outcome;
          }
          image[position] = data[j];
        }
        break;
      case kEndOfFileRecord:
        Print(console, console::kEndOfFileRecord);
        break;
      case kExtendedSegmentRecord: {
        Print(console, console::kSegmentRecordUnsupported);
        const uint32_t line = LineOf(text, mark);
        return Fail(kUnsupportedRecord, line,
                    Format("record type 02 (extended segment address) is not supported at line %u", line));
      }
      case kExtendedLinearRecord: {
        uint64_t value = 0;
        for (uint32_t j = 0; j < count; ++j) value = std::min((value << kByteBits) | data[j], kMaxUpperValue + 1);
        upperLinearAddress = std::min(value + address, kMaxUpperValue) << kUpperAddressShift;
        Print(console, console::kLinearRecordSupported);
        break;
      }
      default:
        break;
    }
    mark = text.find(kRecordMark, decoder.Position());
  }
  return {};
}

}  // namespace hexloader
