// The ICE firmware update through the ICE link and the USB transport on a
// simulated ICE in boot mode: conf/ZuvoIce.bin written as the boot script's
// first step writes it (chip type 5, read back and verified, first sector
// last), then the jump, the re-enumeration and the debug-mode entry.
#include <fstream>
#include <iterator>
#include <string>

#include "sim_stack_fixture.h"

namespace simice_test {
namespace {

using kvusb::kResultCheckCondition;
using kvusb::kResultOk;

constexpr int32_t kFirmwareKind = 5;
constexpr int32_t kReadBackIndex = 3;
constexpr uint8_t kIceFirmwareCode = 0x15;
constexpr uint8_t kIceStorageCode = 0x13;
constexpr uint32_t kSequenceErrorSense = 0x052C00;

// The [ChipType] list of the tool configuration, as far as the update uses it.
int32_t ChipTypeAt(int32_t index) {
  if (index == kFirmwareKind) return kIceFirmwareCode;
  if (index == kReadBackIndex) return kIceStorageCode;
  return 0;
}

std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

class SimStackFirmwareUpdate : public SimStack {
 protected:
  void SetUp() override {
    SimStack::SetUp();
    shipped_ = ReadAll(std::string(SIMICE_TEST_CONF_DIR) + "/ZuvoIce.bin");
    ASSERT_EQ(shipped_.size(), 9000u) << "conf/ZuvoIce.bin missing";
    simice::IceOptions options;
    options.bootMode = true;
    ice_ = simice::CreateIces(1, options).front();
    Connect();
    Link().SetChipTypeLookup(&ChipTypeAt);
    ASSERT_EQ(Link().GetUsbDeviceType(), kResultOk);
    ASSERT_EQ(Link().GetDeviceKind(), kvcomm::kDeviceKindBootMode);
  }

  // The boot script's step 1 for `bytes` written to a file of the build tree,
  // named after the test too: ctest runs the tests of this file side by side.
  kvcomm::BootTransferStep WriteStep(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    const std::string path = std::string(SIMICE_TEST_WORK_DIR) + "/" + test + "-" + name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    kvcomm::BootTransferStep step;
    step.codeFile = path;
    step.chipTypeIndex = kFirmwareKind;
    step.address = 0;
    step.readBackVerify = true;
    return step;
  }

  // Releases the ICE and finds it again, as the driver does after the
  // script; the device kind it then reports.
  uint16_t KindAfterReenumeration() {
    EXPECT_EQ(Link().ReleaseIndex(0), 1);
    EXPECT_EQ(Link().FindDevices(), 1);
    EXPECT_EQ(std::string(Link().GetSerialNumber()), ice_->SerialNumber());
    EXPECT_EQ(Link().GetUsbDeviceType(), kResultOk);
    return Link().GetDeviceKind();
  }

  std::vector<uint8_t> shipped_;
  std::shared_ptr<simice::SimulatedIce> ice_;
};

TEST_F(SimStackFirmwareUpdate, ShippedFirmwareBringsTheIceUpInDebugMode) {
  ice_->ClearCommandLog();
  ASSERT_EQ(Link().WriteCodeFile(WriteStep("update.bin", shipped_)), kResultOk);  // the read-back matched
  // 18 sectors: 16 and 1 from address 0x200 on, then the first one alone.
  EXPECT_EQ(CountCommands(*ice_, 0xFD, 0x2A), 3u);
  EXPECT_EQ(CountCommands(*ice_, 0xFF, 0x28), 2u);
  const simice::CommandRecord last = ice_->CommandLog().back();
  EXPECT_EQ(last.subop(), 0x2A);
  EXPECT_EQ(last.cdb[5], 0x00);
  EXPECT_EQ(last.cdb[13], 18);

  ASSERT_EQ(Link().JumpTo(0), kResultOk);
  EXPECT_TRUE(ice_->InBootMode());  // until it re-enumerates
  ASSERT_EQ(KindAfterReenumeration(), kvcomm::kDeviceKindFirmware);
  EXPECT_EQ(ice_->InstalledFirmware(), shipped_);

  // The debug-mode entry and the target are there now.
  EXPECT_EQ(Link().SendControl(6), kResultOk);
  EXPECT_EQ(Link().SendEntryCommand(4), kResultOk);
  EXPECT_EQ(Link().ResetDevice(true), kResultOk);
  EXPECT_EQ(Link().ResetDevice(false), kResultOk);
  uint8_t family = 0;
  EXPECT_EQ(Link().ReadTargetByte8(0, family), kResultOk);
  EXPECT_EQ(family, 0x73);
}

TEST_F(SimStackFirmwareUpdate, TruncatedOrCorruptedFirmwareIsRefusedAtTheJump) {
  std::vector<uint8_t> corrupted = shipped_;
  corrupted[4321] ^= 0x80;
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
  };
  const Case cases[] = {
      {"truncated", std::vector<uint8_t>(shipped_.begin(), shipped_.begin() + 5000)},
      {"corrupted", corrupted},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(Link().WriteCodeFile(WriteStep("bad.bin", c.file)), kResultOk);
    EXPECT_EQ(Link().JumpTo(0), kResultCheckCondition);
    EXPECT_EQ(Link().Manager()->GetLastSense(), kSequenceErrorSense);
    EXPECT_EQ(KindAfterReenumeration(), kvcomm::kDeviceKindBootMode);
    uint8_t family = 0;
    EXPECT_EQ(Link().ReadTargetByte8(0, family), kResultCheckCondition);
  }
  EXPECT_TRUE(ice_->InstalledFirmware().empty());

  // The good file still goes in afterwards.
  ASSERT_EQ(Link().WriteCodeFile(WriteStep("update.bin", shipped_)), kResultOk);
  ASSERT_EQ(Link().JumpTo(0), kResultOk);
  EXPECT_EQ(KindAfterReenumeration(), kvcomm::kDeviceKindFirmware);
}

TEST_F(SimStackFirmwareUpdate, StayInBootFaultKeepsTheBootLoaderAfterTheRestart) {
  ice_->SetStayInBootMode(true);
  ASSERT_EQ(Link().WriteCodeFile(WriteStep("update.bin", shipped_)), kResultOk);
  ASSERT_EQ(Link().JumpTo(0), kResultOk);
  EXPECT_EQ(KindAfterReenumeration(), kvcomm::kDeviceKindBootMode);
}

}  // namespace
}  // namespace simice_test
