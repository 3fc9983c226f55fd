// The target's memory as seen at one stop: every read goes through one
// MemorySnapshot, so filling the client's panes (call stack, locals,
// globals, memory view) costs one ICE read per memory window, however many
// requests ask. The snapshot is dropped when the target runs and when
// anything is written, so no pane ever shows bytes of an earlier stop.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cdebug/MemorySnapshot.h"
#include "cdebug/TargetMemory.h"

namespace morvid::dap {

class StopMemory final : public cdebug::TargetMemory {
 public:
  explicit StopMemory(cdebug::TargetMemory& link) : link_(link) { Forget(); }

  bool Read(uint8_t space, uint16_t address, uint32_t count, std::vector<uint8_t>* bytes, std::string* why) override;
  bool Write(uint8_t space, uint16_t address, const std::vector<uint8_t>& bytes, std::string* why) override;
  // Announces ranges read together next (one read per window for all).
  void Want(uint8_t space, uint16_t address, uint32_t count) { snapshot_->Want(space, address, count); }
  void Fetch() { snapshot_->Fetch(); }
  // The target ran or memory changed: nothing held is valid.
  void Forget();
  // Reads sent to the target since the last Forget.
  uint32_t Reads() const { return snapshot_->Reads(); }

 private:
  cdebug::TargetMemory& link_;
  std::optional<cdebug::MemorySnapshot> snapshot_;
};

}  // namespace morvid::dap
