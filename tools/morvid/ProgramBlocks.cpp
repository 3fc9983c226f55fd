/*
 * Turns an Intel HEX file into MorvidProgramRecord blocks that a caller walks with Next. Load
 * reads and parses the file, joins segments that continue one another, and keeps the joined bytes
 * in storage_, where each record's bytes pointer refers to them; every record also carries the
 * byte count of the whole program.
 */
#include "ProgramBlocks.h"

#include <fstream>
#include <iterator>
#include <sstream>

#include "core8051/intel_hex.h"

namespace morvid::host {

// On failure *error gets the reason, and the blocks of an earlier successful Load stay as they
// were, because nothing is cleared until parsing has succeeded.
bool ProgramBlocks::Load(const std::string& path, std::string* error) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    *error = "cannot read " + path;
    return false;
  }
  std::ostringstream text;
  text << file.rdbuf();
  const core8051::HexParseResult parsed = core8051::parseIntelHex(text.str());
  if (!parsed.ok) {
    *error = path + ": " + parsed.error;
    return false;
  }
  // Data records that continue one another form one block, as a debugger's
  // loader keeps them.
  std::vector<core8051::HexSegment> blocks;
  for (const core8051::HexSegment& segment : parsed.image.segments) {
    if (segment.bytes.empty()) continue;
    // A segment joins the last block only if it starts exactly where that block ends: 16 bytes at
    // 0x0000 followed by a segment at 0x0010 make one block, while a gap or a segment out of
    // address order starts a new block.
    if (!blocks.empty() && blocks.back().address + blocks.back().bytes.size() == segment.address) {
      blocks.back().bytes.insert(blocks.back().bytes.end(), segment.bytes.begin(), segment.bytes.end());
    } else {
      blocks.push_back(segment);
    }
  }
  storage_.clear();
  records_.clear();
  total_ = 0;
  // total_ is summed before any record is built, so every record carries the same whole-program
  // count.
  for (const core8051::HexSegment& block : blocks) total_ += static_cast<uint32_t>(block.bytes.size());
  for (core8051::HexSegment& block : blocks) {
    storage_.push_back(std::move(block.bytes));
    MorvidProgramRecord record{};
    record.start = block.address;
    record.length = static_cast<uint32_t>(storage_.back().size());
    // The pointer refers to the buffer just moved into storage_, so storage_ and records_ are
    // cleared and rebuilt together.
    record.bytes = storage_.back().data();
    record.total = total_;
    records_.push_back(record);
  }
  return true;
}

// A null previous gives the first record and a record before the last gives the next one; the last
// record, or a pointer from outside records_, gives null.
const MorvidProgramRecord* ProgramBlocks::Next(const MorvidProgramRecord* previous) const {
  if (records_.empty()) return nullptr;
  if (previous == nullptr) return &records_.front();
  const MorvidProgramRecord* last = &records_.back();
  if (previous < &records_.front() || previous >= last) return nullptr;
  return previous + 1;
}

}  // namespace morvid::host
