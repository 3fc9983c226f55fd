// A KVCommInterface over the fake device manager, with a profile the test
// controls.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "FakeDeviceManager.h"
#include "kvcomm/KVCommInterface.h"
#include "morvid/platform/debug_output.h"

namespace kvcomm::test {

// Each test gets a new KVCommInterface whose device manager is a FakeDeviceManager writing into
// dev_, so a test scripts answers and reads back the sent commands through dev_ alone.
class LinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    link_ = std::make_unique<KVCommInterface>(std::make_unique<FakeDeviceManager>(&dev_));
    link_->SetTargetProfile(&profile_);
    // Mode 5 is the default for every test; a test that needs another mode sets it after SetUp.
    link_->SetTransferMode(5);
    // The sink's context points at debugText_, a member of this fixture, so TearDown must unset it
    // before the fixture is destroyed.
    morvid::platform::SetDebugOutputSink(
        [](void* context, const char* text) { static_cast<std::string*>(context)->append(text); }, &debugText_);
  }
  void TearDown() override { morvid::platform::SetDebugOutputSink(nullptr, nullptr); }

  const std::vector<RecordedCommand>& Commands() const { return dev_.commands; }
  void Answer(uint8_t op, uint8_t sub, kvusb::KVResult result, std::vector<uint8_t> data = {}) {
    // Answers for one (opcode, sub-op) pair queue up in call order; the fake keeps the last one
    // and repeats it for every later command with that pair.
    dev_.answers[{op, sub}].push_back({result, std::move(data)});
  }

  // Declared before link_, so it is destroyed after the interface and the fake's State pointer
  // never outlives what it points at.
  FakeDeviceManager::State dev_;
  TargetProfileValues profile_;
  std::unique_ptr<KVCommInterface> link_;
  std::string debugText_;
};

}  // namespace kvcomm::test
