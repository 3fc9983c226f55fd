// Placing the data records of Intel HEX text into a flash image held in memory.
//
// A record is ':' followed by hexadecimal byte pairs: count N, address (high
// byte first), type, N data bytes, checksum. Text between records is ignored;
// the checksum must be present but its value is not checked.
//   type 0  data: byte j goes to upper linear address + address + j
//   type 1  end of file: noted, later records are still placed
//   type 2  extended segment address: not supported, placing stops
//   type 4  extended linear address: sets the upper linear address
//   others  skipped
// Images are at most 64 KB, so after a non-zero upper linear address every
// data byte lies beyond the image.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace hexloader {

enum ConvertResult : int {
  kConvertOk = 0,
  kHexOpenFailed = 1,       // the HEX file cannot be opened or read
  kAddressBeyondImage = 3,  // a data byte lies at or above the image size
  kUnsupportedRecord = 4,   // an extended segment address record
  kMalformedRecord = 5,     // a non-hexadecimal character in a record, or a record cut off
  kInvalidImageSize = 6,    // the image size is outside 4..64 KB
  kBinCreateFailed = -1,    // the BIN file cannot be created or written
};

// What placing the records found. `line` (1-based) names the record that
// failed, `address` the image position of a data byte beyond the image, and
// `message` is a short English description for the user; all three are set
// only on failure.
struct RecordOutcome {
  int result = kConvertOk;
  uint32_t line = 0;
  uint64_t address = 0;
  std::string message;
};

// Places the records of `text` into `image` (`imageSize` bytes, not cleared
// here). Progress texts go to `console` unless it is null. On failure the
// image holds the bytes placed before the failing record.
RecordOutcome PlaceHexRecords(std::string_view text, uint8_t* image, uint32_t imageSize, std::FILE* console);

}  // namespace hexloader
