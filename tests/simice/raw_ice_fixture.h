// One SimulatedIce on its own, spoken to with hand-written command blocks
// (spelled out byte by byte, not built by the driver's builder).
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "simice/chip_model.h"
#include "simice/simulated_ice.h"

namespace simice_test {

using Cdb = std::array<uint8_t, 16>;

// A block with the signature 47 50 in bytes 14..15 and the given bytes set.
inline Cdb Block(std::initializer_list<std::pair<int, int>> fields) {
  Cdb cdb{};
  cdb[14] = 0x47;
  cdb[15] = 0x50;
  for (const auto& [at, value] : fields) cdb[static_cast<std::size_t>(at)] = static_cast<uint8_t>(value);
  return cdb;
}

class RawIce : public ::testing::Test {
 protected:
  void Make(int32_t chipCode, bool boot = false) {
    simice::SimChipModel model;
    ASSERT_TRUE(simice::ChipModelFor(chipCode, &model));
    simice::IceOptions options;
    options.chipCode = chipCode;
    options.bootMode = boot;
    ice_ = std::make_unique<simice::SimulatedIce>(1, model, options, 19);
  }

  morvid::platform::ScsiOutcome Send(const Cdb& cdb, morvid::platform::ScsiDirection direction,
                                     std::vector<uint8_t>* data = nullptr) {
    morvid::platform::ScsiRequest request;
    request.cdb = cdb.data();
    request.cdbLength = 16;
    request.direction = direction;
    request.data = data != nullptr ? data->data() : nullptr;
    request.dataLength = data != nullptr ? static_cast<uint32_t>(data->size()) : 0;
    return ice_->Execute(request, generation_);
  }
  morvid::platform::ScsiOutcome SendOut(const Cdb& cdb, std::vector<uint8_t>* data = nullptr) {
    return Send(cdb, morvid::platform::ScsiDirection::kToDevice, data);
  }
  morvid::platform::ScsiOutcome SendIn(const Cdb& cdb, std::vector<uint8_t>* data = nullptr) {
    return Send(cdb, morvid::platform::ScsiDirection::kFromDevice, data);
  }

  // The restart a real ICE goes through when it re-enumerates.
  void Reenumerate() { ASSERT_TRUE(ice_->Enumerate(&generation_)); }

  static simice::SenseTriple SenseOf(const morvid::platform::ScsiOutcome& outcome) {
    return simice::SenseTriple{static_cast<uint8_t>(outcome.sense[2] & 0x0F), outcome.sense[12], outcome.sense[13]};
  }

  // One refused command of a table.
  struct Refusal {
    const char* name;
    Cdb cdb;
    morvid::platform::ScsiDirection direction;
    std::vector<uint8_t> data;  // the data phase; empty for none
    simice::SenseTriple sense;
  };

  void ExpectRefused(const std::vector<Refusal>& cases) {
    for (const Refusal& c : cases) {
      SCOPED_TRACE(c.name);
      std::vector<uint8_t> data = c.data;
      const morvid::platform::ScsiOutcome outcome = Send(c.cdb, c.direction, data.empty() ? nullptr : &data);
      ASSERT_TRUE(outcome.osCallSucceeded);
      EXPECT_EQ(outcome.scsiStatus, 0x02);
      EXPECT_EQ(SenseOf(outcome), c.sense);
    }
  }

  std::unique_ptr<simice::SimulatedIce> ice_;
  uint32_t generation_ = 0;
};

inline std::vector<uint8_t> Zeros(std::size_t bytes) { return std::vector<uint8_t>(bytes, 0); }

}  // namespace simice_test
