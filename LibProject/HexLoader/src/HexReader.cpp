// Reading Intel HEX records one after the other, leniently or strictly.
#include "hexloader/HexReader.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace hexloader {
namespace {

constexpr char kRecordMark = ':';
constexpr char kLineEnd = '\n';
constexpr char kCarriageReturn = '\r';
constexpr uint8_t kNotHexDigit = 0xFF;
constexpr int kNibbleBits = 4;
constexpr int kByteBits = 8;
constexpr int kUpperAddressShift = 16;
constexpr unsigned kByteMask = 0xFF;
// Largest upper linear address value kept. Any non-zero value already puts
// data beyond every image; larger record values are clamped to this one so
// that the address arithmetic cannot wrap.
constexpr uint64_t kMaxUpperValue = 0xFFFF;
// Data bytes the strict mode requires of these record types.
constexpr uint32_t kEndOfFileDataSize = 0;
constexpr uint32_t kExtendedLinearDataSize = 2;

// Byte positions inside a decoded record.
constexpr std::size_t kCountByte = 0;
constexpr std::size_t kAddressHighByte = 1;
constexpr std::size_t kAddressLowByte = 2;
constexpr std::size_t kTypeByte = 3;
constexpr std::size_t kHeaderSize = 4;    // count, address high, address low, type
constexpr std::size_t kChecksumSize = 1;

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

// Blanks a strict file may hold around its records.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == kCarriageReturn || c == kLineEnd; }

std::string Format(const char* format, auto... values) {
  char buffer[200];
  std::snprintf(buffer, sizeof buffer, format, values...);
  return buffer;
}

// The message for a record that could not be decoded.
std::string MalformedText(uint32_t line, DecodeStatus status, char bad) {
  if (status == DecodeStatus::kCutOff) return Format("the record at line %u is cut off at the end of the file", line);
  if (bad == kLineEnd || bad == kCarriageReturn) {
    return Format("the record at line %u is shorter than its byte count says", line);
  }
  return Format("the record at line %u holds a character that is not a hexadecimal digit (0x%02X)", line,
                static_cast<unsigned>(static_cast<unsigned char>(bad)));
}

}  // namespace

HexRecordReader::HexRecordReader(std::string_view text, HexMode mode) : m_text(text), m_mode(mode) {}

uint32_t HexRecordReader::LineAt(std::size_t pos) {
  // Asked for positions mostly grow, so each newline is counted once.
  if (pos < m_counted) {
    m_counted = 0;
    m_line = 1;
  }
  m_line += static_cast<uint32_t>(std::count(m_text.begin() + static_cast<std::ptrdiff_t>(m_counted),
                                             m_text.begin() + static_cast<std::ptrdiff_t>(pos), kLineEnd));
  m_counted = pos;
  return m_line;
}

bool HexRecordReader::Fail(int result, std::size_t at, const std::string& what) {
  m_outcome.result = result;
  m_outcome.line = LineAt(at);
  m_outcome.message = what;
  m_pos = m_text.size();
  return false;
}

// Strict: moves to the next record's mark over blank text; false at the end
// of the text or on anything else, Outcome() then set.
bool HexRecordReader::SkipToRecord() {
  while (m_pos < m_text.size() && IsBlank(m_text[m_pos])) ++m_pos;
  if (m_ended) {
    if (m_pos == m_text.size()) return false;
    const uint32_t line = LineAt(m_pos);
    return Fail(kDataAfterEndRecord, m_pos,
                Format("line %u holds data after the end-of-file record of line %u", line, LineAt(m_endMark)));
  }
  if (m_pos == m_text.size()) {
    std::size_t last = m_text.size();
    while (last > 0 && IsBlank(m_text[last - 1])) --last;
    const std::size_t at = last > 0 ? last - 1 : 0;
    return Fail(kMissingEndRecord, at,
                Format("the file ends at line %u without an end-of-file record", LineAt(at)));
  }
  if (m_text[m_pos] != kRecordMark) {
    return Fail(kMalformedRecord, m_pos,
                Format("line %u is not a record: it does not start with ':'", LineAt(m_pos)));
  }
  return true;
}

// Strict: nothing but blanks may follow a record on its line.
bool HexRecordReader::CheckRestOfLine() {
  for (std::size_t at = m_pos; at < m_text.size() && m_text[at] != kLineEnd; ++at) {
    if (!IsBlank(m_text[at])) {
      const uint32_t line = LineAt(at);
      return Fail(kMalformedRecord, at, Format("the record at line %u is longer than its byte count says", line));
    }
  }
  return true;
}

// Strict: the checksum and the record type with its data size.
bool HexRecordReader::CheckStrictRecord(std::size_t mark, std::size_t size) {
  unsigned sum = 0;
  for (std::size_t i = 0; i < size; ++i) sum += m_record[i];
  if ((sum & kByteMask) != 0) {
    const unsigned given = m_record[size - 1];
    const unsigned expected = (given - sum) & kByteMask;
    const uint32_t line = LineAt(mark);
    return Fail(kChecksumMismatch, mark,
                Format("the record at line %u has the checksum 0x%02X, 0x%02X expected", line, given, expected));
  }
  const uint32_t count = m_record[kCountByte];
  const unsigned type = m_record[kTypeByte];
  switch (type) {
    case kDataRecord:
    case kExtendedSegmentRecord:
    case kStartSegmentRecord:
    case kStartLinearRecord:
      return true;
    case kEndOfFileRecord:
    case kExtendedLinearRecord: {
      const uint32_t wanted = type == kEndOfFileRecord ? kEndOfFileDataSize : kExtendedLinearDataSize;
      if (count == wanted) return true;
      const uint32_t line = LineAt(mark);
      return Fail(kMalformedRecord, mark,
                  Format("the record of type %02X at line %u carries %u data bytes, not %u", type, line, count, wanted));
    }
    default: {
      const uint32_t line = LineAt(mark);
      return Fail(kMalformedRecord, mark, Format("the record at line %u has the unknown type %02X", line, type));
    }
  }
}

bool HexRecordReader::Next(ParsedRecord& record) {
  if (m_outcome.result != kConvertOk) return false;
  std::size_t mark = 0;
  if (m_mode == HexMode::kStrict) {
    if (!SkipToRecord()) return false;
    mark = m_pos;
  } else {
    mark = m_text.find(kRecordMark, m_pos);
    if (mark == std::string_view::npos) {
      m_pos = m_text.size();
      return false;
    }
  }

  RecordDecoder decoder(m_text, mark + 1);
  std::size_t size = 0;
  DecodeStatus status = decoder.Decode(m_record, size, kHeaderSize);
  if (status == DecodeStatus::kOk) status = decoder.Decode(m_record, size, m_record[kCountByte] + kChecksumSize);
  if (status != DecodeStatus::kOk) {
    const uint32_t line = LineAt(mark);
    return Fail(kMalformedRecord, mark, MalformedText(line, status, decoder.BadCharacter()));
  }
  m_pos = decoder.Position();
  if (m_mode == HexMode::kStrict && (!CheckRestOfLine() || !CheckStrictRecord(mark, size))) return false;

  record.type = m_record[kTypeByte];
  record.offset = mark;
  record.count = m_record[kCountByte];
  record.data = m_record + kHeaderSize;
  const uint32_t address = (static_cast<uint32_t>(m_record[kAddressHighByte]) << kByteBits) | m_record[kAddressLowByte];
  record.address = address;
  switch (record.type) {
    case kDataRecord:
      record.address = m_upperLinearAddress + address;
      break;
    case kEndOfFileRecord:
      if (m_mode == HexMode::kStrict) {
        m_ended = true;
        m_endMark = mark;
      }
      break;
    case kExtendedSegmentRecord:
      return Fail(kUnsupportedRecord, mark,
                  Format("record type 02 (extended segment address) is not supported at line %u", LineAt(mark)));
    case kExtendedLinearRecord: {
      uint64_t value = 0;
      for (uint32_t j = 0; j < record.count; ++j) {
        value = std::min((value << kByteBits) | record.data[j], kMaxUpperValue + 1);
      }
      m_upperLinearAddress = std::min(value + address, kMaxUpperValue) << kUpperAddressShift;
      break;
    }
    default:
      break;
  }
  return true;
}

}  // namespace hexloader
