#include "hostlink/ProgramBlocks.h"

#include <fstream>
#include <iterator>
#include <sstream>

#include "core8051/intel_hex.h"

namespace morvid::host {

bool ProgramBlocks::Load(const std::string& path, std::string* error) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    *error = "cannot read " + path;
    return false;
  }
  std::ostringstream text;
  text << file.rdbuf();
  const core8051::HexParseResult parsed = core8051::ParseIntelHex(text.str());
  if (!parsed.ok) {
    *error = path + ": " + parsed.error;
    return false;
  }
  std::vector<core8051::HexSegment> blocks = core8051::ContiguousBlocks(parsed.image);
  storage_.clear();
  records_.clear();
  total_ = 0;
  for (const core8051::HexSegment& block : blocks) total_ += static_cast<uint32_t>(block.bytes.size());
  for (core8051::HexSegment& block : blocks) {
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
  if (previous < &records_.front() || previous >= last) return nullptr;
  return previous + 1;
}

}  // namespace morvid::host
