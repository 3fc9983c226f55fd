/*
 * Wraps two host services: walking the loaded program's blocks one record at a time, and driving
 * the progress indicator. Each progress call builds a fresh record with the range 0 to 100 and the
 * caption last given to Start, then passes it to HostService.
 */
#include "DownloadHost.h"

#include <algorithm>

#include "HostLink.h"

namespace morvid {
namespace {

enum : uint32_t { kJobStart = 1, kJobEnd = 2, kJobSetPosition = 3 };
constexpr uint32_t kPercentMax = 100;

}  // namespace

const MorvidProgramRecord* NextProgramRecord(const MorvidProgramRecord* previous) {
  return reinterpret_cast<const MorvidProgramRecord*>(HostService(kServiceNextProgramRecord, previous));
}

void DownloadProgress::Start(const char* caption) {
  caption_ = caption;
  Send(kJobStart, 0);
}

void DownloadProgress::SetPercent(uint32_t percent) { Send(kJobSetPosition, std::min(percent, kPercentMax)); }

void DownloadProgress::SetFraction(uint64_t done, uint64_t whole) {
  // For example, 300 done of 1200 gives 25, and 1300 of 1200 gives 108, which is clamped to 100.
  const uint64_t percent = whole == 0 ? kPercentMax : done * kPercentMax / whole;
  SetPercent(static_cast<uint32_t>(std::min<uint64_t>(percent, kPercentMax)));
}

void DownloadProgress::End() { Send(kJobEnd, 0); }

void DownloadProgress::Send(uint32_t job, uint32_t position) {
  MorvidProgress record{};
  record.job = job;
  record.position = position;
  record.minimum = 0;
  record.maximum = kPercentMax;
  // The caption pointer is stored as given, so the text passed to Start must outlive the last
  // Send.
  record.caption = caption_;
  HostService(kServiceProgress, &record);
}

}  // namespace morvid
