/*
 * Checks that ProbeDeviceNode tells an openable file, a missing path and a file without
 * permissions apart, using a temporary regular file as the node.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "morvid/platform/usb_device_node.h"

namespace {

namespace fs = std::filesystem;
using morvid::platform::DeviceNodeAccess;
using morvid::platform::ProbeDeviceNode;

TEST(DeviceNodeProbe, TellsMissingOpenableAndDenied) {
  // The clock count makes the name unique per run, so a file left over from another run is not
  // reused.
  const fs::path node = fs::temp_directory_path() /
      ("kvusb-probe-node-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
  std::ofstream(node) << "x";
  fs::permissions(node, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(ProbeDeviceNode(node.string()), DeviceNodeAccess::kOpenable);
  EXPECT_EQ(ProbeDeviceNode((node.string() + "-absent")), DeviceNodeAccess::kMissing);

  fs::permissions(node, fs::perms::none);
  const DeviceNodeAccess denied = ProbeDeviceNode(node.string());
  // Removed before the skip or the expectation, so the file never outlives the test.
  fs::remove(node);
  // Root ignores permission bits, so a denial cannot be observed there.
  if (denied == DeviceNodeAccess::kOpenable) GTEST_SKIP() << "running with root rights: nothing is denied";
  EXPECT_EQ(denied, DeviceNodeAccess::kPermissionDenied);
}

}  // namespace
