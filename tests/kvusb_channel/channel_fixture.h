// A device opened on a FakeDisk, with its command log switched on into a
// fresh folder so each test can read back what the channel logged.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "fake_scsi_disk.h"
#include "kvusb/C_KVMassStorageDevice.h"

namespace kvusb_test {

// Deleter that calls Release instead of delete, so the DevicePtr gives up the one reference the
// test holds and the device's own count decides when it goes; ChannelInterfaces shows a new device
// starts at one reference.
struct ReleaseDevice {
  void operator()(kvusb::C_KVMassStorageDevice* device) const { device->Release(); }
};
using DevicePtr = std::unique_ptr<kvusb::C_KVMassStorageDevice, ReleaseDevice>;

// A 16-byte ICE command block with the given opcode.
inline std::array<uint8_t, 16> Cdb(uint8_t opcode, uint8_t sub = 0x28) {
  // Byte 0 is the opcode and byte 1 the sub byte; the rest are fixed, and the log layout test
  // expects exactly these sixteen bytes back in the Data field.
  return {opcode, sub, 0x00, 0x01, 0x02, 0x03, 0, 0, 0, 0, 0x13, 0, 0x02, 0, 0x47, 0x50};
}

// The random suffix keeps repeated or parallel runs from sharing one log file, and the folder must
// exist because SetLogOption refuses a missing folder.
inline std::filesystem::path FreshFolder(const std::string& stem) {
  std::random_device random;
  auto folder = std::filesystem::temp_directory_path() / (stem + "_" + std::to_string(random()));
  std::filesystem::create_directories(folder);
  return folder;
}

inline std::vector<std::string> ReadLines(const std::filesystem::path& file) {
  std::vector<std::string> lines;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// snprintf truncates each string to its fixed field and terminates it; hub 3 and port 7 match the
// KVUSBLog-H3P7.txt name the tests read back, and ICE0001 is the SN every log line carries.
inline kvusb::C_KVUsbDeviceInfo MakeInfo(const std::string& nodePath, const std::string& volumePath = "") {
  kvusb::tagKVUsbDeviceInfoData data;
  std::snprintf(data.serialNumber, sizeof data.serialNumber, "%s", "ICE0001");
  std::snprintf(data.nodePath, sizeof data.nodePath, "%s", nodePath.c_str());
  std::snprintf(data.volumePath, sizeof data.volumePath, "%s", volumePath.c_str());
  data.hubNumber = 3;
  data.portNumber = 7;
  return kvusb::C_KVUsbDeviceInfo(data);
}

class ChannelTest : public ::testing::Test {
 protected:
  // Members initialize in declaration order, so the FakeDisk named after the current test
  // registers its path before the device that points at that path is built.
  ChannelTest()
      : disk_(std::string("fake:") + ::testing::UnitTest::GetInstance()->current_test_info()->name()),
        folder_(FreshFolder("kvusb_channel")),
        device_(new kvusb::C_KVMassStorageDevice(MakeInfo(disk_.path()))) {}

  void SetUp() override {
    ASSERT_EQ(device_->Open(), kvusb::kResultOk);
    // The folder is passed with a trailing separator; SetLogOption returns 1 when it accepts the
    // setting.
    ASSERT_EQ(device_->SetLogOption(1, (folder_ / "").string().c_str()), 1);
  }
  void TearDown() override {
    // The device is released before its log folder is deleted.
    device_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  std::vector<std::string> LogLines() const { return ReadLines(folder_ / "KVUSBLog-H3P7.txt"); }

  // Timeout is always 2 seconds, which is why log lines show Timeout:2; length is in/out and holds
  // the received byte count after the call.
  kvusb::KVResult Read(uint8_t opcode, std::vector<uint8_t>& buffer, uint32_t* length, uint16_t attempts = 3) {
    const auto cdb = Cdb(opcode);
    return device_->ReadCommand(cdb.data(), 16, buffer.data(), length, 2, attempts);
  }
  kvusb::KVResult Write(uint8_t opcode, const std::vector<uint8_t>& buffer, uint16_t attempts = 3) {
    const auto cdb = Cdb(opcode);
    // WriteCommand takes the length by pointer, so a local copy is made from the buffer size.
    uint32_t length = static_cast<uint32_t>(buffer.size());
    return device_->WriteCommand(cdb.data(), 16, buffer.data(), &length, 2, attempts);
  }

  FakeDisk disk_;
  std::filesystem::path folder_;
  DevicePtr device_;
};

}  // namespace kvusb_test
