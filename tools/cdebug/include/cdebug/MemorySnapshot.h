// The target's memory at one stop, read in as few transfers as possible: the
// ranges an evaluation will need are announced first, then fetched with one
// read per window of a space (all of internal RAM in one, all of idata in
// one, external data and code within 256 bytes of each other in one); later
// reads are served from what was fetched. SFRs
// are never fetched ahead: each costs the ICE one command per byte, so only
// an expression that names one reads it. A refused range is remembered with
// its reason and refused again without asking. Valid until the target runs.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "cdebug/TargetMemory.h"

namespace morvid::cdebug {

class MemorySnapshot {
 public:
  explicit MemorySnapshot(TargetMemory& memory) : memory_(memory) {}

  // Announces bytes an evaluation will read.
  void Want(uint8_t space, uint16_t address, uint32_t count);
  // Reads what was announced and not yet held, one read per window.
  void Fetch();
  // The bytes, from what is held or else read now (and kept).
  bool Read(uint8_t space, uint16_t address, uint32_t count, std::vector<uint8_t>* bytes, std::string* why);
  // Writes through and keeps what is held in step.
  bool Write(uint8_t space, uint16_t address, const std::vector<uint8_t>& bytes, std::string* why);
  // Reads sent to the target so far.
  uint32_t Reads() const { return reads_; }

 private:
  struct Range {
    uint8_t space;
    uint32_t begin, end;  // end excluded
  };
  struct Block {
    Range range;
    std::vector<uint8_t> bytes;
  };
  struct Refusal {
    Range range;
    std::string why;
  };
  // The smallest window of the space that holds a range: all of internal RAM
  // (or idata), else the range itself.
  static Range Window(const Range& range);
  // Holds `wanted`, reading its window or else it; `remember`: a refusal is
  // kept (not for the merged ranges of a fetch, whose parts may still read).
  bool Load(const Range& wanted, bool remember, std::string* why);
  bool Read(const Range& range, bool remember, std::string* why);
  const Block* Holding(const Range& range) const;

  TargetMemory& memory_;
  std::vector<Range> wanted_;
  std::vector<Block> blocks_;
  std::vector<Refusal> refused_;
  uint32_t reads_ = 0;
};

}  // namespace morvid::cdebug
