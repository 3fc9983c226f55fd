// Collecting the data records of a HEX text or file, and joining them.
#include "hexloader/HexData.h"

#include <cstdio>

#include "HexFileText.h"
#include "morvid/platform/system.h"

namespace hexloader {
namespace {

// 2^32, one past the last 32-bit address; uint64_t keeps the sum below from wrapping.
constexpr uint64_t kAddressSpaceEnd = uint64_t{1} << 32;

}  // namespace

HexData ReadHexData(std::string_view text, HexMode mode) {
  HexData data;
  HexRecordReader reader(text, mode);
  ParsedRecord record;
  while (reader.Next(record)) {
    if (record.type != kDataRecord || record.count == 0) continue;
    // A record may end exactly at the limit: 0x80 bytes at 0xFFFFFF80 end at 2^32 and are kept,
    // while 0x81 bytes are refused.
    if (record.address + record.count > kAddressSpaceEnd) {
      const uint32_t line = reader.LineOf(record);
      char message[120];
      std::snprintf(message, sizeof message, "the data record at line %u runs past the 32-bit address space",
                    line);
      data.outcome.result = kAddressBeyondImage;
      data.outcome.line = line;
      data.outcome.address = kAddressSpaceEnd;
      data.outcome.message = message;
      data.records.clear();
      return data;
    }
    // The bytes are copied because record.data is overwritten by the next call of Next.
    data.records.push_back({static_cast<uint32_t>(record.address), {record.data, record.data + record.count}});
  }
  data.outcome = reader.Outcome();
  // On a reader failure, records read before it are dropped too, so a failed outcome never carries
  // partial data.
  if (data.outcome.result != kConvertOk) data.records.clear();
  return data;
}

HexData LoadHexFile(const std::string& path, HexMode mode) {
  std::string text;
  uint32_t osError = 0;
  // A file that cannot be opened or read yields no records. The message joins the path with the
  // OS's text for the error code.
  if (!ReadHexText(path.c_str(), text, osError)) {
    HexData data;
    data.osError = osError;
    data.outcome.result = kHexOpenFailed;
    data.outcome.message = "cannot read " + path + ": " + morvid::platform::SystemErrorText(osError);
    return data;
  }
  return ReadHexData(text, mode);
}

std::vector<HexBlock> ContiguousBlocks(const std::vector<HexBlock>& records) {
  std::vector<HexBlock> blocks;
  for (const HexBlock& record : records) {
    if (record.bytes.empty()) continue;
    // Example: a 16-byte block at 0x100 takes a record at 0x110. A record at 0x108 starts a new
    // block instead. Empty records were already skipped, so they never split a block.
    if (!blocks.empty() && blocks.back().address + uint64_t{blocks.back().bytes.size()} == record.address) {
      blocks.back().bytes.insert(blocks.back().bytes.end(), record.bytes.begin(), record.bytes.end());
    } else {
      blocks.push_back(record);
    }
  }
  return blocks;
}

}  // namespace hexloader
