// Reading Intel HEX text record by record, the one reader of HEX files in the
// tree. A record is ':' followed by hexadecimal byte pairs: count N, address
// (high byte first), type, N data bytes, checksum.
//   type 0  data, at upper linear address + address
//   type 1  end of file
//   type 2  extended segment address: not supported, reading stops
//   type 4  extended linear address: its data bytes as a big-endian number
//           plus its address field, shifted by 16, become the upper address
//
// Two modes:
//   lenient  the reading the driver's flash image is built with: text between
//            records is skipped, checksums are present but not checked,
//            records after the end-of-file record are still read, other
//            record types are skipped, no end-of-file record is needed.
//   strict   for every other reader of program files: each non-blank line is
//            exactly one record, its checksum must be right, its type known
//            (3 and 5, start addresses, are accepted and ignored), the
//            end-of-file record and the extended linear address record carry
//            0 and 2 data bytes, the file ends with the end-of-file record
//            and only blank lines may follow it.
// Every failure names the 1-based line of the record or text at fault.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace hexloader {

enum class HexMode { kLenient, kStrict };

enum ConvertResult : int {
  kConvertOk = 0,
  kHexOpenFailed = 1,        // the HEX file cannot be opened or read
  kAddressBeyondImage = 3,   // a data byte lies at or above the image size
  kUnsupportedRecord = 4,    // an extended segment address record
  kMalformedRecord = 5,      // a non-hexadecimal character in a record, or a record cut off;
                             // strict: a line that is not exactly one record, an unknown
                             // record type, a wrong data size for types 1 and 4
  kInvalidImageSize = 6,     // the image size is outside 4..64 KB
  kChecksumMismatch = 7,     // strict: a record whose checksum is wrong
  kDataAfterEndRecord = 8,   // strict: text after the end-of-file record
  kMissingEndRecord = 9,     // strict: the text ends without an end-of-file record
  kBinCreateFailed = -1,     // the BIN file cannot be created or written
};

// What reading found. `line` (1-based) names the record that failed,
// `address` the image position of a data byte beyond the image, and
// `message` is a short English description for the user naming the line;
// all three are set only on failure.
struct RecordOutcome {
  int result = kConvertOk;
  uint32_t line = 0;
  uint64_t address = 0;
  std::string message;
};

enum RecordType : uint8_t {
  kDataRecord = 0x00,
  kEndOfFileRecord = 0x01,
  kExtendedSegmentRecord = 0x02,
  kStartSegmentRecord = 0x03,
  kExtendedLinearRecord = 0x04,
  kStartLinearRecord = 0x05,
};

// Largest number of data bytes one record carries.
constexpr std::size_t kMaxRecordData = 0xFF;

// One record as read. `data` stays valid until the next call of Next.
struct ParsedRecord {
  uint8_t type = kDataRecord;
  std::size_t offset = 0;  // of its ':' in the text; HexRecordReader::LineOf names the line
  uint64_t address = 0;  // data records: upper linear address + address field
  uint32_t count = 0;
  const uint8_t* data = nullptr;
};

class HexRecordReader {
 public:
  HexRecordReader(std::string_view text, HexMode mode);

  // Reads the next record: true with `record` filled (in lenient mode
  // records of unknown types included, for the caller to skip); false at the
  // end of the text or at the first failure, Outcome() then telling which.
  bool Next(ParsedRecord& record);
  const RecordOutcome& Outcome() const { return m_outcome; }
  // The 1-based line of a record read last or earlier. Lines are counted
  // only when asked for, so that reading a well-formed file costs no counting.
  uint32_t LineOf(const ParsedRecord& record) { return LineAt(record.offset); }

 private:
  bool Fail(int result, std::size_t at, const std::string& what);
  bool SkipToRecord();
  bool CheckRestOfLine();
  bool CheckStrictRecord(std::size_t mark, std::size_t size);
  uint32_t LineAt(std::size_t pos);

  std::string_view m_text;
  HexMode m_mode;
  std::size_t m_pos = 0;
  bool m_ended = false;        // the end-of-file record was read (strict)
  std::size_t m_endMark = 0;
  uint64_t m_upperLinearAddress = 0;
  std::size_t m_counted = 0;   // line numbers: newlines counted before this position
  uint32_t m_line = 1;
  // Count, two address bytes and type; the data; the checksum.
  static constexpr std::size_t kMaxRecordSize = 4 + kMaxRecordData + 1;
  uint8_t m_record[kMaxRecordSize] = {};
  RecordOutcome m_outcome;
};

}  // namespace hexloader
