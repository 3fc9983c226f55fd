/*
 * Caches target memory for one evaluation so that many small reads cost few ICE commands. Callers
 * announce ranges with Want; Fetch sorts them, merges them into windows of at most kWindowBytes
 * and reads each window at once; later Reads are served from held blocks or read on demand. Ranges
 * the ICE refused are remembered with their reason and fail at once afterwards, and Write passes
 * through to memory_ and patches held blocks so that later reads see the new bytes.
 */
#include "cdebug/MemorySnapshot.h"

#include <algorithm>

namespace morvid::cdebug {
namespace {

// One read may span this many bytes: the ICE moves them in one command.
constexpr uint32_t kWindowBytes = 0x100;

bool IsSfr(uint8_t space, uint32_t address) { return space == kSpaceData && address >= kFirstSfr; }

bool Covers(uint32_t begin, uint32_t end, uint32_t innerBegin, uint32_t innerEnd) {
  return begin <= innerBegin && innerEnd <= end;
}

}  // namespace

void MemorySnapshot::Want(uint8_t space, uint16_t address, uint32_t count) {
  // SFRs are left out of prefetching; a later Read still reaches them one range at a time.
  if (count == 0 || IsSfr(space, address)) return;
  uint32_t end = static_cast<uint32_t>(address) + count;
  // Internal RAM ends where the SFRs begin: the rest is read when asked for.
  if (space == kSpaceData) end = std::min<uint32_t>(end, kFirstSfr);
  const Range range{space, address, end};
  if (Holding(range) == nullptr) wanted_.push_back(range);
}

void MemorySnapshot::Fetch() {
  std::vector<Range> wanted;
  wanted.swap(wanted_);
  std::sort(wanted.begin(), wanted.end(), [](const Range& a, const Range& b) {
    return a.space != b.space ? a.space < b.space : a.begin < b.begin;
  });
  std::vector<std::pair<Range, std::vector<Range>>> groups;
  for (const Range& range : wanted) {
    if (!groups.empty()) {
      Range& group = groups.back().first;
      // A range joins the group while the span from the group's start to the range's end fits one
      // window: xdata [0x100,0x102) and [0x1f0,0x1f4) merge into [0x100,0x1f4), but a range ending
      // at 0x202 starts a new group.
      if (group.space == range.space && range.end - group.begin <= kWindowBytes) {
        group.end = std::max(group.end, range.end);
        groups.back().second.push_back(range);
        continue;
      }
    }
    groups.push_back({range, {range}});
  }
  for (const auto& [group, parts] : groups) {
    std::string why;
    // A failed group read is not remembered, since only some parts may be at fault; a lone part
    // has nothing else to try.
    if (Load(group, false, &why) || parts.size() == 1) continue;
    // A window that reaches into what the link refuses: its parts alone,
    // so that one unreachable variable leaves the others readable.
    for (const Range& part : parts) Load(part, true, &why);
  }
}

const MemorySnapshot::Block* MemorySnapshot::Holding(const Range& range) const {
  for (const Block& block : blocks_) {
    if (block.range.space == range.space && Covers(block.range.begin, block.range.end, range.begin, range.end)) {
      return &block;
    }
  }
  return nullptr;
}

MemorySnapshot::Range MemorySnapshot::Window(const Range& range) {
  // Data below the SFRs and all of idata are read whole, so later wants there are already held.
  if (range.space == kSpaceData && range.end <= kFirstSfr) return {range.space, 0, kFirstSfr};
  if (range.space == kSpaceIdata) return {range.space, 0, kWindowBytes};
  return range;
}

bool MemorySnapshot::Load(const Range& wanted, bool remember, std::string* why) {
  if (Holding(wanted) != nullptr) return true;
  // Internal RAM costs one read whether one byte of it is needed or all.
  const Range window = Window(wanted);
  // Tries the whole window first without remembering a refusal, then the exact range.
  if (window.begin != wanted.begin || window.end != wanted.end) {
    if (Read(window, false, why)) return true;
  }
  return Read(wanted, remember, why);
}

bool MemorySnapshot::Read(const Range& range, bool remember, std::string* why) {
  for (const Refusal& refusal : refused_) {
    // A range inside a refused one fails with the stored reason without asking the ICE.
    if (refusal.range.space == range.space && Covers(refusal.range.begin, refusal.range.end, range.begin, range.end)) {
      *why = refusal.why;
      return false;
    }
  }
  std::vector<uint8_t> bytes;
  ++reads_;
  const uint32_t count = range.end - range.begin;
  // A short answer counts as a failure as well.
  if (!memory_.Read(range.space, static_cast<uint16_t>(range.begin), count, &bytes, why) || bytes.size() != count) {
    if (why->empty()) *why = "not readable through the ICE";
    if (remember) refused_.push_back({range, *why});
    return false;
  }
  blocks_.push_back({range, std::move(bytes)});
  return true;
}

bool MemorySnapshot::Read(uint8_t space, uint16_t address, uint32_t count, std::vector<uint8_t>* bytes,
                          std::string* why) {
  const Range range{space, address, static_cast<uint32_t>(address) + count};
  if (!Load(range, true, why)) return false;
  const Block* block = Holding(range);
  const auto from = block->bytes.begin() + (range.begin - block->range.begin);
  bytes->assign(from, from + count);
  return true;
}

bool MemorySnapshot::Write(uint8_t space, uint16_t address, const std::vector<uint8_t>& bytes, std::string* why) {
  if (!memory_.Write(space, address, bytes, why)) {
    if (why->empty()) *why = "not writable through the ICE";
    return false;
  }
  // Keeps every held block of that space in step with the write, byte by byte.
  for (Block& block : blocks_) {
    if (block.range.space != space) continue;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      const uint32_t at = address + static_cast<uint32_t>(i);
      if (at >= block.range.begin && at < block.range.end) block.bytes[at - block.range.begin] = bytes[i];
    }
  }
  return true;
}

}  // namespace morvid::cdebug
