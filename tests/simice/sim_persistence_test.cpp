// What a simulated ICE keeps: its flash and installed firmware for the life
// of the process (close, open, re-enumeration, a later driver
// initialisation), and with store=DIR from one process to the next, in files
// replaced atomically.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "morvid/platform/system.h"
#include "sim_stack_fixture.h"

namespace simice_test {
namespace {

namespace fs = std::filesystem;
using kvusb::kResultOk;

constexpr uint32_t kTK7325Flash = 0x8000;

std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

int32_t ChipTypeAt(int32_t index) { return index == 5 ? 0x15 : index == 3 ? 0x13 : 0; }

class SimPersistence : public SimStack {
 protected:
  void SetUp() override {
    SimStack::SetUp();
    store_ = std::string(SIMICE_TEST_WORK_DIR) + "/store-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(store_);
    fs::create_directories(store_);
  }
  void TearDown() override {
    morvid::platform::SetEnv(simice::kEnvironmentVariable, "");
    SimStack::TearDown();
  }

  // Programs `bytes` at `address` of the code flash through the ICE link.
  void Program(uint32_t address, const std::vector<uint8_t>& bytes) {
    ASSERT_EQ(Link().SetMemoryType(kvcomm::kMemoryCode), 0);
    ASSERT_EQ(Link().WriteSectors(address, bytes.data(), static_cast<uint32_t>(bytes.size())), kResultOk);
  }
  std::vector<uint8_t> ReadCode(uint32_t address, uint32_t length) {
    std::vector<uint8_t> bytes(length);
    Link().SetMemoryType(kvcomm::kMemoryCode);
    EXPECT_EQ(Link().ReadSectors(address, bytes.data(), length), kResultOk);
    return bytes;
  }
  std::string StoreText(const std::string& more = "") const { return "store=" + store_ + ",id=7" + more; }
  std::string FlashFile() const { return store_ + "/SIMICE0000000007.flash"; }
  std::string FirmwareFile() const { return store_ + "/SIMICE0000000007.firmware"; }

  std::string store_;
};

TEST_F(SimPersistence, FlashOutlivesCloseOpenReenumerationAndDriverInitialisation) {
  ASSERT_TRUE(morvid::platform::SetEnv(simice::kEnvironmentVariable, "count=1"));
  ASSERT_TRUE(simice::InstallFromEnvironment().ok);
  const std::shared_ptr<simice::SimulatedIce> ice = simice::IceAt(0);
  Connect();
  const std::vector<uint8_t> program = {0x75, 0x90, 0x5A, 0x80, 0xFE};
  ASSERT_EQ(Link().EraseFlash(), kResultOk);
  Program(0x0100, program);

  // The driver closes, initialises again (reading MORVID_SIM again) and opens.
  ASSERT_EQ(Link().ReleaseIndex(0), 1);
  ASSERT_TRUE(simice::InstallFromEnvironment().ok);
  ASSERT_EQ(simice::IceCount(), 1u);
  EXPECT_EQ(simice::IceAt(0), ice);
  ASSERT_EQ(Link().FindDevices(), 1);
  EXPECT_EQ(ReadCode(0x0100, 5), program);

  // Unplugged (the host sees it gone) and plugged in again: the same flash.
  ice->Unplug();
  EXPECT_EQ(Link().FindDevices(), 0);
  ice->Replug();
  ASSERT_EQ(Link().FindDevices(), 1);
  EXPECT_EQ(ReadCode(0x0100, 5), program);
}

TEST_F(SimPersistence, StoreCarriesTheFlashToTheNextIceAndReplacesItsFileWhole) {
  ASSERT_TRUE(simice::InstallFromText(StoreText()).ok);
  Connect();
  ASSERT_EQ(Link().EraseFlash(), kResultOk);
  std::vector<uint8_t> flash = ReadAll(FlashFile());
  ASSERT_EQ(flash.size(), kTK7325Flash);
  EXPECT_EQ(flash, std::vector<uint8_t>(kTK7325Flash, 0x00));

  // A link to the file as it is now: a file replaced by a rename leaves the
  // link's bytes alone, one rewritten in place would change them too.
  const std::string before = store_ + "/before-write";
  fs::create_hard_link(FlashFile(), before);
  const std::vector<uint8_t> program = {0x02, 0x12, 0x34, 0x80, 0xFE};
  Program(0x7FF0, program);
  flash = ReadAll(FlashFile());
  ASSERT_EQ(flash.size(), kTK7325Flash);
  EXPECT_TRUE(std::equal(program.begin(), program.end(), flash.begin() + 0x7FF0));
  EXPECT_EQ(ReadAll(before), std::vector<uint8_t>(kTK7325Flash, 0x00));
  EXPECT_FALSE(fs::exists(FlashFile() + ".tmp"));

  // The next ICE on the same store, as in the next process: same flash.
  link_.reset();
  simice::UninstallAll();
  ASSERT_TRUE(simice::InstallFromText(StoreText()).ok);
  EXPECT_EQ(simice::IceAt(0)->SerialNumber(), "SIMICE0000000007");
  Connect();
  EXPECT_EQ(ReadCode(0x7FF0, 5), program);
}

TEST_F(SimPersistence, StoredFirmwareMakesTheNextIceStartInDebugModeDespiteBoot) {
  const std::string shipped = std::string(SIMICE_TEST_CONF_DIR) + "/ZuvoIce.bin";
  ASSERT_TRUE(simice::InstallFromText(StoreText(",boot=1")).ok);
  Connect();
  Link().SetChipTypeLookup(&ChipTypeAt);
  kvcomm::BootTransferStep step;
  step.codeFile = shipped;
  step.chipTypeIndex = 5;
  step.readBackVerify = true;
  ASSERT_EQ(Link().WriteCodeFile(step), kResultOk);
  EXPECT_FALSE(fs::exists(FirmwareFile()));  // not installed before the jump
  ASSERT_EQ(Link().JumpTo(0), kResultOk);
  EXPECT_EQ(ReadAll(FirmwareFile()), ReadAll(shipped));

  link_.reset();
  simice::UninstallAll();
  ASSERT_TRUE(simice::InstallFromText(StoreText(",boot=1")).ok);
  EXPECT_FALSE(simice::IceAt(0)->InBootMode());
  Connect();
  ASSERT_EQ(Link().GetUsbDeviceType(), kResultOk);
  EXPECT_EQ(Link().GetDeviceKind(), kvcomm::kDeviceKindFirmware);

  // Another ICE on the same store has no firmware of its own.
  link_.reset();
  simice::UninstallAll();
  ASSERT_TRUE(simice::InstallFromText("boot=1,id=8,store=" + store_).ok);
  EXPECT_TRUE(simice::IceAt(0)->InBootMode());
}

TEST_F(SimPersistence, UnusableStoreFilesAreRefusedWithTheirReason) {
  std::vector<uint8_t> corrupt = ReadAll(std::string(SIMICE_TEST_CONF_DIR) + "/ZuvoIce.bin");
  corrupt[100] ^= 0x01;
  struct Case {
    const char* name;
    std::string file;
    std::vector<uint8_t> bytes;
    std::string message;
  };
  const Case cases[] = {
      {"short flash", FlashFile(), std::vector<uint8_t>(100),
       "MORVID_SIM: store file \"" + FlashFile() + "\" holds 100 bytes, but the flash holds 32768"},
      {"corrupt firmware", FirmwareFile(), corrupt,
       "MORVID_SIM: store file \"" + FirmwareFile() +
           "\" is an ICE firmware whose payload does not match its checksum"},
      {"no firmware", FirmwareFile(), std::vector<uint8_t>(9000, 0x47),
       "MORVID_SIM: store file \"" + FirmwareFile() + "\" is not an ICE firmware (no \"ZVIC\" header)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(store_);
    fs::create_directories(store_);
    WriteAll(c.file, c.bytes);
    const simice::InstallResult result = simice::InstallFromText(StoreText());
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, c.message);
    EXPECT_EQ(simice::IceCount(), 0u);
    EXPECT_EQ(ReadAll(c.file), c.bytes);  // left as it was
  }
  const simice::InstallResult missing = simice::InstallFromText("store=" + store_ + "/nowhere");
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.error, "MORVID_SIM: store folder \"" + store_ + "/nowhere\" does not exist");
}

}  // namespace
}  // namespace simice_test
