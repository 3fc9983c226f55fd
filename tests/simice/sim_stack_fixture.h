// A KVCommInterface over the product's device manager, with nothing but the
// simulated ICEs below it; every test starts and ends with no ICE installed.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "kvcomm/KVCommInterface.h"
#include "kvusb/KVDeviceManagerFactory.h"
#include "simice/simice.h"

namespace simice_test {

class SimStack : public ::testing::Test {
 protected:
  void SetUp() override { simice::UninstallAll(); }
  void TearDown() override {
    link_.reset();
    simice::UninstallAll();
  }

  // Opens the link the way the driver core does and finds the ICEs.
  void Connect() {
    link_ = std::make_unique<kvcomm::KVCommInterface>(kvusb::CreateMassStorageDeviceManager());
    link_->SetTargetProfile(&profile_);
    link_->SetTransferMode(5);
    link_->SetDefaultScsiIdentity();
    ASSERT_EQ(link_->FindDevices(), 1);
  }

  kvcomm::KVCommInterface& Link() { return *link_; }

  // Commands the ICE has received with this opcode and sub-operation.
  static std::size_t CountCommands(simice::SimulatedIce& ice, uint8_t opcode, uint8_t subop) {
    std::size_t count = 0;
    for (const simice::CommandRecord& record : ice.CommandLog()) {
      if (record.opcode() == opcode && record.subop() == subop) ++count;
    }
    return count;
  }

  // Polls `condition` for up to 20 s; the simulator is deterministic, this
  // only waits for the other thread to get going.
  static bool WaitFor(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  kvcomm::TargetProfileValues profile_;
  std::unique_ptr<kvcomm::KVCommInterface> link_;
};

}  // namespace simice_test
