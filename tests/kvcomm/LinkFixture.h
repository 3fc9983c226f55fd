// A KVCommInterface over the fake device manager, with a profile and a
// recording memory cache the test controls.
#pragma once
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "FakeDeviceManager.h"
#include "kvcomm/KVCommInterface.h"
#include "morvid/platform/debug_output.h"

namespace kvcomm::test {

// A byte-addressed cache that records every call; `serveLookups` false makes
// every lookup miss (a segment the core never allocated).
class RecordingCache final : public IMemoryCacheLink {
 public:
  struct Store {
    uint32_t address;
    std::vector<uint8_t> bytes;
  };
  std::vector<Store> stores;
  std::vector<std::pair<uint32_t, uint32_t>> invalidations;
  int lookups = 0;
  bool serveLookups = true;
  std::map<uint32_t, uint8_t> bytes;

  void CacheStore(uint32_t address, const uint8_t* data, uint32_t count) override {
    stores.push_back({address, std::vector<uint8_t>(data, data + count)});
    for (uint32_t i = 0; i < count; ++i) bytes[address + i] = data[i];
  }
  void CacheInvalidate(uint32_t address, uint32_t count) override {
    invalidations.emplace_back(address, count);
    for (uint32_t i = 0; i < count; ++i) bytes.erase(address + i);
  }
  bool CacheLookup(uint32_t address, uint8_t* out, uint32_t count) override {
    ++lookups;
    if (!serveLookups) return false;
    for (uint32_t i = 0; i < count; ++i) {
      auto found = bytes.find(address + i);
      if (found == bytes.end()) return false;
      out[i] = found->second;
    }
    return true;
  }
};

class LinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    link_ = std::make_unique<KVCommInterface>(std::make_unique<FakeDeviceManager>(&dev_));
    link_->SetTargetProfile(&profile_);
    link_->SetTransferMode(5);
    morvid::platform::SetDebugOutputSink(
        [](void* context, const char* text) { static_cast<std::string*>(context)->append(text); }, &debugText_);
  }
  void TearDown() override { morvid::platform::SetDebugOutputSink(nullptr, nullptr); }

  const std::vector<RecordedCommand>& Commands() const { return dev_.commands; }
  void Answer(uint8_t op, uint8_t sub, kvusb::KVResult result, std::vector<uint8_t> data = {}) {
    dev_.answers[{op, sub}].push_back({result, std::move(data)});
  }

  FakeDeviceManager::State dev_;
  TargetProfileValues profile_;
  std::unique_ptr<KVCommInterface> link_;
  std::string debugText_;
};

}  // namespace kvcomm::test
