// What a download asks of the host: the loaded program's blocks (service 15)
// and the progress indicator (service 2).
#pragma once
#include <cstdint>

#include "morvid_records.h"

namespace morvid {

// The block after `previous` (null: the first), or null when the host has no
// more or no callback is registered.
const MorvidProgramRecord* NextProgramRecord(const MorvidProgramRecord* previous);

// The host's progress indicator, driven with progress records.
class DownloadProgress {
 public:
  void Start(const char* caption);
  void SetPercent(uint32_t percent);  // clamped to 100
  // done / whole in percent; a whole of 0 counts as complete.
  void SetFraction(uint64_t done, uint64_t whole);
  void End();

 private:
  void Send(uint32_t job, uint32_t position);
  const char* caption_ = "";
};

}  // namespace morvid
