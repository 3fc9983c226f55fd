/*
 * Turns a strictly parsed HEX file into program records. Each contiguous block's bytes move into
 * storage_, and each record points at its block's data and carries the grand total. Next walks
 * records_ by pointer.
 */
#include "hostlink/ProgramBlocks.h"

#include "hexloader/HexData.h"

namespace morvid::host {

bool ProgramBlocks::Load(const std::string& path, std::string* error) {
  const hexloader::HexData data = hexloader::LoadHexFile(path, hexloader::HexMode::kStrict);
  // A file that cannot be opened keeps the loader's own message, and other failures name the file.
  // Both return before the old records are cleared, so a failed load keeps the previous program.
  if (data.outcome.result == hexloader::kHexOpenFailed) {
    *error = data.outcome.message;
    return false;
  }
  if (data.outcome.result != hexloader::kConvertOk) {
    *error = "the HEX file " + path + " is not valid: " + data.outcome.message;
    return false;
  }
  std::vector<hexloader::HexBlock> blocks = hexloader::ContiguousBlocks(data.records);
  // storage_ is a deque, so push_back keeps the earlier vectors in place and each record's bytes
  // pointer stays valid.
  storage_.clear();
  records_.clear();
  total_ = 0;
  // The total is summed before any record is built, so every record carries the same final value.
  for (const hexloader::HexBlock& block : blocks) total_ += static_cast<uint32_t>(block.bytes.size());
  for (hexloader::HexBlock& block : blocks) {
    storage_.push_back(std::move(block.bytes));
    MorvidProgramRecord record{};
    record.start = block.address;
    record.length = static_cast<uint32_t>(storage_.back().size());
    record.bytes = storage_.back().data();
    record.total = total_;
    records_.push_back(record);
  }
  return true;
}

const MorvidProgramRecord* ProgramBlocks::Next(const MorvidProgramRecord* previous) const {
  if (records_.empty()) return nullptr;
  if (previous == nullptr) return &records_.front();
  const MorvidProgramRecord* last = &records_.back();
  // Returns null after the last record, and also for a `previous` from outside records_.
  if (previous < &records_.front() || previous >= last) return nullptr;
  return previous + 1;
}

}  // namespace morvid::host
