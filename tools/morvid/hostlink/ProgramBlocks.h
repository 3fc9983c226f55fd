// The loaded program as the debugger hands it to the driver: contiguous
// blocks read from an Intel HEX file, served one after the other as program
// records (host service 15). The file is read strictly: a bad checksum, a
// malformed line or data after the end-of-file record refuse it.
#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "morvid_records.h"

namespace morvid::host {

class ProgramBlocks {
 public:
  // Reads the file; false with `error` set when it cannot be read or parsed.
  bool Load(const std::string& path, std::string* error);
  // The record after `previous` (null: the first), or null after the last.
  const MorvidProgramRecord* Next(const MorvidProgramRecord* previous) const;
  uint32_t TotalBytes() const { return total_; }

 private:
  std::deque<std::vector<uint8_t>> storage_;
  std::vector<MorvidProgramRecord> records_;
  uint32_t total_ = 0;
};

}  // namespace morvid::host
