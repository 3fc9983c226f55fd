// The data of an Intel HEX file as a program loader holds it: the data
// records in file order, and the blocks they join into.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "hexloader/HexReader.h"

namespace hexloader {

// Bytes that belong at consecutive addresses starting at `address`.
struct HexBlock {
  uint32_t address = 0;
  std::vector<uint8_t> bytes;
};

struct HexData {
  RecordOutcome outcome;         // kConvertOk, or the first failure with its line
  uint32_t osError = 0;          // LoadHexFile's kHexOpenFailed: the OS error code
  std::vector<HexBlock> records;  // one per non-empty data record, in file order
};

// Reads the data records of `text` in `mode`. Data running past the 32-bit
// address space fails with kAddressBeyondImage.
HexData ReadHexData(std::string_view text, HexMode mode);

// The same for the file at `path`; one that cannot be read fails with
// kHexOpenFailed and the OS's reason in the message.
HexData LoadHexFile(const std::string& path, HexMode mode);

// Records that continue one another joined into one block, in file order; a
// record that does not continue the block before it starts a new one, so a
// later record over an earlier address stays after it.
std::vector<HexBlock> ContiguousBlocks(const std::vector<HexBlock>& records);

}  // namespace hexloader
