// Opening a device's port: the registered sources are asked in registration
// order, a source's answer on a path it owns is final, and a path no source
// owns goes to the OS.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kvusb/I_KVDeviceSource.h"

namespace {

using kvusb::OpenDevicePort;
using morvid::platform::ScsiOutcome;
using morvid::platform::ScsiPort;
using morvid::platform::ScsiRequest;

// Reports its tag as the transferred count, so TagOf can tell which source built a port.
class TaggedPort final : public ScsiPort {
 public:
  explicit TaggedPort(uint32_t tag) : tag_(tag) {}
  ScsiOutcome Execute(const ScsiRequest&) override {
    ScsiOutcome outcome;
    outcome.osCallSucceeded = true;
    outcome.transferred = tag_;
    return outcome;
  }

 private:
  uint32_t tag_;
};

// Owns the paths that start with its prefix; lists nothing.
class PrefixSource final : public kvusb::I_KVDeviceSource {
 public:
  // A non-zero refuseWith makes the source claim its paths but fail them with that OS error and no
  // port.
  PrefixSource(std::string prefix, uint32_t tag, uint32_t refuseWith = 0)
      : prefix_(std::move(prefix)), tag_(tag), refuseWith_(refuseWith) {}

  bool CollectDevices(const kvusb::tagKVMassStorageFilter&, std::vector<kvusb::C_KVUsbDeviceInfo>*,
                      uint32_t*) override {
    return true;
  }
  bool OpenDevice(const std::string& path, std::unique_ptr<ScsiPort>* port, uint32_t* osError) override {
    asked.push_back(path);
    // rfind at position 0 only tests for the prefix; false means the path is not owned and the
    // next source is asked. Each call is recorded first, so asked lists every path offered, owned
    // or not.
    if (path.rfind(prefix_, 0) != 0) return false;
    if (refuseWith_ != 0) {
      *osError = refuseWith_;
    } else {
      *port = std::make_unique<TaggedPort>(tag_);
    }
    return true;
  }

  std::vector<std::string> asked;

 private:
  std::string prefix_;
  uint32_t tag_;
  uint32_t refuseWith_;
};

// Runs an empty request only to read the tag back.
uint32_t TagOf(ScsiPort& port) { return port.Execute(ScsiRequest{}).transferred; }

TEST(DeviceSourceOpen, SourcesInOrderAnOwnedPathIsFinalOthersGoToTheOs) {
  PrefixSource first("sim:", 1);
  // Its prefix overlaps first's, so sim:b1 is owned by both and registration order decides.
  PrefixSource second("sim:b", 2);
  PrefixSource refusing("gone:", 3, 1234);
  kvusb::RegisterExtraDeviceSource(&first);
  kvusb::RegisterExtraDeviceSource(&second);
  kvusb::RegisterExtraDeviceSource(&refusing);
  kvusb::RegisterExtraDeviceSource(&first);  // a repeat registration is ignored

  uint32_t error = 0;
  auto port = OpenDevicePort("sim:b1", &error);
  ASSERT_NE(port, nullptr);
  EXPECT_EQ(TagOf(*port), 1u) << "the first registered source wins";
  EXPECT_TRUE(second.asked.empty());

  EXPECT_EQ(OpenDevicePort("gone:x", &error), nullptr);
  EXPECT_EQ(error, 1234u) << "an owned path is not handed to the OS";

  error = 0;
  EXPECT_EQ(OpenDevicePort("/no/such/morvid/disk", &error), nullptr);
  EXPECT_NE(error, 0u) << "the OS reports why it failed";
  // first was asked for sim:b1, gone:x and the OS path, since it comes before refusing in the
  // order.
  EXPECT_EQ(first.asked.size(), 3u);

  kvusb::UnregisterExtraDeviceSource(&first);
  port = OpenDevicePort("sim:b1", &error);
  ASSERT_NE(port, nullptr);
  EXPECT_EQ(TagOf(*port), 2u);
  EXPECT_EQ(first.asked.size(), 3u) << "an unregistered source is not asked again";

  kvusb::UnregisterExtraDeviceSource(&second);
  kvusb::UnregisterExtraDeviceSource(&refusing);
  // With no source left, the path goes to the OS, which has no such device.
  EXPECT_EQ(OpenDevicePort("sim:b1", &error), nullptr);
}

}  // namespace
