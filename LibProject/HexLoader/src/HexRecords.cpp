// Placing the data of Intel HEX records into the image.
#include "hexloader/HexRecords.h"

#include <cinttypes>
#include <string>

#include "ConsoleTexts.h"

namespace hexloader {
namespace {

void Print(std::FILE* console, const char* text) {
  if (console != nullptr) std::fputs(text, console);
}

}  // namespace

// Takes records from HexRecordReader in file order and copies each data byte to
// image[record.address + j]. At the first byte whose position reaches imageSize it returns
// kAddressBeyondImage with that byte's line and address; bytes placed before it stay written.
// Otherwise it returns the reader's own outcome once the records run out.
RecordOutcome PlaceHexRecords(std::string_view text, uint8_t* image, uint32_t imageSize, std::FILE* console,
                              HexMode mode) {
  HexRecordReader reader(text, mode);
  ParsedRecord record;
  while (reader.Next(record)) {
    switch (record.type) {
      case kDataRecord:
        for (uint32_t j = 0; j < record.count; ++j) {
          const uint64_t position = record.address + j;
          // Example: with imageSize 0x100, a 4-byte record at 0xFE writes 0xFE and 0xFF, then
          // stops at position 0x100.
          if (position >= imageSize) {
            Print(console, console::kAddressOverSize);
            const uint32_t line = reader.LineOf(record);
            char message[160];
            std::snprintf(message, sizeof message,
                          "data at address 0x%" PRIX64 " at line %u lies beyond the image of %u bytes", position,
                          line, imageSize);
            RecordOutcome outcome;
            outcome.result = kAddressBeyondImage;
            outcome.line = line;
            outcome.address = position;
            outcome.message = message;
            return outcome;
          }
          image[position] = record.data[j];
        }
        break;
      case kEndOfFileRecord:
        Print(console, console::kEndOfFileRecord);
        break;
      case kExtendedLinearRecord:
        Print(console, console::kLinearRecordSupported);
        break;
      default:
        break;
    }
  }
  // The reader's outcome is returned either way; only the unsupported-record case adds a console
  // note first.
  if (reader.Outcome().result == kUnsupportedRecord) Print(console, console::kSegmentRecordUnsupported);
  return reader.Outcome();
}

}  // namespace hexloader
