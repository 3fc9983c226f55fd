// The ICE link and the USB transport, unchanged, on simulated ICEs: find,
// program, break, step, run, halt from a second thread, read back, checksum.
#include <string>

#include "hexloader/Crc16.h"
#include "hexloader/HexData.h"
#include "sim_stack_fixture.h"

namespace simice_test {
namespace {

using kvcomm::kMemoryCode;
using kvcomm::kMemoryDirectRam;
using kvcomm::kMemoryIndirectRam;
using kvcomm::kMemorySfr;
using kvcomm::kMemoryXdata;
using kvusb::kResultOk;

constexpr int32_t kChipTK7325 = 7;
constexpr uint32_t kTK7325Flash = 0x8000;
constexpr uint16_t kCheckpoint = 0x0800;  // checkpoint() of programs/e2e.c
constexpr uint16_t kCounterAddress = 0x0200;
constexpr uint32_t kCodeSpace = 0xFF000000;
constexpr uint8_t kArm = 1;
constexpr uint8_t kDisarm = 0;

std::vector<uint8_t> Bytes(std::initializer_list<int> values) {
  std::vector<uint8_t> bytes;
  for (int value : values) bytes.push_back(static_cast<uint8_t>(value));
  return bytes;
}

class SimStackEndToEnd : public SimStack {
 protected:
  void SetUp() override {
    SimStack::SetUp();
    const hexloader::HexData program =
        hexloader::LoadHexFile(std::string(SIMICE_TEST_PROGRAMS) + "/e2e.ihx", hexloader::HexMode::kStrict);
    ASSERT_EQ(program.outcome.result, hexloader::kConvertOk) << program.outcome.message;
    hex_ = program.records;
    image_.assign(kTK7325Flash, 0x00);
    for (const auto& segment : hex_) {
      std::copy(segment.bytes.begin(), segment.bytes.end(), image_.begin() + segment.address);
    }
    profile_.chipType = kChipTK7325;
  }

  // Erase and program record by record, as the flash download does.
  void Download() {
    ASSERT_EQ(Link().SetMemoryType(kMemoryCode), 0);
    ASSERT_EQ(Link().EraseFlash(), kResultOk);
    for (const auto& segment : hex_) {
      ASSERT_EQ(Link().WriteSectors(segment.address, segment.bytes.data(), static_cast<uint32_t>(segment.bytes.size())),
                kResultOk);
    }
    ASSERT_EQ(Link().ResetDevice(false), kResultOk);
  }

  std::vector<uint8_t> Read(int32_t memoryType, uint32_t address, uint32_t length) {
    std::vector<uint8_t> bytes(length);
    Link().SetMemoryType(memoryType);
    EXPECT_EQ(Link().ReadSectors(address, bytes.data(), length), kResultOk);
    return bytes;
  }

  uint16_t ProgramCounter() {
    uint16_t pc = 0;
    EXPECT_EQ(Link().ReadStatus(pc, kvcomm::kStatusProgramCounter), kResultOk);
    return pc;
  }

  void RunToCheckpoint() {
    Download();
    // As the driver core arms it: a code-space target address.
    ASSERT_EQ(Link().SetBreakpoint(kCodeSpace | kCheckpoint, 0, kArm), kResultOk);
    ASSERT_EQ(Link().Go(), kResultOk);
    ASSERT_EQ(ProgramCounter(), kCheckpoint);
  }

  std::vector<hexloader::HexBlock> hex_;
  std::vector<uint8_t> image_;
};

TEST_F(SimStackEndToEnd, TwoIcesAreFoundAndTheFirstListedIsSelected) {
  const auto ices = simice::CreateIces(2, simice::IceOptions{});
  ASSERT_EQ(ices.size(), 2u);
  Connect();
  EXPECT_EQ(Link().GetDeviceCount(), 2);
  EXPECT_EQ(Link().GetDeviceSerial(0), ices[0]->SerialNumber());
  EXPECT_EQ(Link().GetDeviceSerial(1), ices[1]->SerialNumber());
  EXPECT_EQ(std::string(Link().GetSerialNumber()), ices[0]->SerialNumber());
  EXPECT_EQ(ices[0]->SerialNumber().size(), 16u);
  EXPECT_NE(ices[0]->SerialNumber(), ices[1]->SerialNumber());

  ASSERT_EQ(Link().GetUsbDeviceType(), kResultOk);
  EXPECT_EQ(Link().GetDeviceKind(), kvcomm::kDeviceKindFirmware);
  EXPECT_EQ(ices[0]->CommandsReceived(), 1u);
  EXPECT_EQ(ices[1]->CommandsReceived(), 0u);
}

TEST_F(SimStackEndToEnd, ProgramRunsToBreakpointAndMemoryReadsMatchTheCore) {
  auto ice = simice::CreateIces(1, simice::IceOptions{}).front();
  Connect();
  RunToCheckpoint();
  morvid::core8051::Cpu8051& cpu = ice->Cpu();
  EXPECT_EQ(cpu.Pc(), kCheckpoint);
  EXPECT_FALSE(ice->TargetRunning());

  // What the program computed, read through the whole stack...
  const auto fib = Read(kMemoryDirectRam, 0x30, 10);
  const auto upper = Read(kMemoryIndirectRam, 0x90, 8);
  const auto squares = Read(kMemoryXdata, 0x0100, 16);
  const auto port1 = Read(kMemorySfr, 0x90, 1);
  EXPECT_EQ(fib, Bytes({0, 1, 1, 2, 3, 5, 8, 13, 21, 34}));
  EXPECT_EQ(upper, Bytes({0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7}));
  EXPECT_EQ(squares, Bytes({0, 1, 4, 9, 16, 25, 36, 49, 64, 81, 100, 121, 144, 169, 196, 225}));
  EXPECT_EQ(port1, Bytes({0x5A}));
  // ...equals the core's own state.
  for (uint8_t i = 0; i < 10; ++i) EXPECT_EQ(fib[i], cpu.ReadDirect(0x30 + i));
  for (uint8_t i = 0; i < 8; ++i) EXPECT_EQ(upper[i], cpu.ReadIndirect(0x90 + i));
  for (uint16_t i = 0; i < 16; ++i) EXPECT_EQ(squares[i], cpu.ReadXdata(0x0100 + i));
  EXPECT_EQ(port1[0], cpu.ReadSfr(0x90));

  // The whole flash reads back as the image (several sector transfers).
  EXPECT_EQ(Read(kMemoryCode, 0, kTK7325Flash), image_);

  // The checksum the ICE computes equals the driver's CRC of the image.
  profile_.imageChecksum = hexloader::Crc16CcittFalse(image_.data(), image_.size());
  EXPECT_EQ(Link().GetFlashCrc(), kResultOk);
  profile_.imageChecksum ^= 1;
  EXPECT_EQ(Link().GetFlashCrc(), kvusb::kResultInvalidArgument);
}

TEST_F(SimStackEndToEnd, StepAndGoFromABreakpointMakeProgress) {
  auto ice = simice::CreateIces(1, simice::IceOptions{}).front();
  Connect();
  RunToCheckpoint();
  // The return address lcall pushed, read from indirect RAM at SP.
  const uint8_t sp = Read(kMemorySfr, 0x81, 1)[0];
  const auto stack = Read(kMemoryIndirectRam, sp - 1, 2);
  const uint16_t returnAddress = static_cast<uint16_t>(stack[1] << 8 | stack[0]);
  EXPECT_EQ(sp, ice->Cpu().Sp());

  // A step executes the ret the target stands on.
  ASSERT_EQ(Link().Step(), kResultOk);
  EXPECT_EQ(ProgramCounter(), returnAddress);

  // A go started on an armed breakpoint runs the instruction there first:
  // from the checkpoint again (after a reset), it stops after the ret.
  ASSERT_EQ(Link().ResetDevice(false), kResultOk);
  ASSERT_EQ(Link().Go(), kResultOk);
  ASSERT_EQ(ProgramCounter(), kCheckpoint);
  ASSERT_EQ(Link().SetBreakpoint(returnAddress, 1, kArm), kResultOk);
  ASSERT_EQ(Link().Go(), kResultOk);
  EXPECT_EQ(ProgramCounter(), returnAddress);
  EXPECT_EQ(ice->BreakpointAt(0), kCheckpoint);
  EXPECT_EQ(ice->BreakpointAt(1), returnAddress);
}

TEST_F(SimStackEndToEnd, HaltFromASecondThreadEndsAGoOnTheEndlessLoop) {
  auto ice = simice::CreateIces(1, simice::IceOptions{}).front();
  Connect();
  RunToCheckpoint();
  ASSERT_EQ(Link().SetBreakpoint(0, 0, kDisarm), kResultOk);
  // The command log is bounded and a busy poll fills it: count from empty.
  ice->ClearCommandLog();

  kvusb::KVResult goResult = 0xFFFF;
  std::thread runner([&] { goResult = Link().Go(); });
  const bool polling = WaitFor([&] { return CountCommands(*ice, 0xFD, 0x03) >= 5; });
  EXPECT_TRUE(polling);
  EXPECT_TRUE(ice->TargetRunning());
  EXPECT_EQ(Link().Halt(), kResultOk);
  runner.join();

  EXPECT_EQ(goResult, kResultOk);
  EXPECT_FALSE(ice->TargetRunning());
  // Every poll ran a quantum of the counting loop.
  const auto counter = Read(kMemoryXdata, kCounterAddress, 2);
  EXPECT_GT(counter[0] | counter[1] << 8, 0);
  EXPECT_EQ(ProgramCounter(), ice->Cpu().Pc());
  EXPECT_NE(ProgramCounter(), kCheckpoint);
}

TEST_F(SimStackEndToEnd, SectorWritesStoreOnlyThePayload) {
  auto ice = simice::CreateIces(1, simice::IceOptions{}).front();
  Connect();
  ice->WithTarget([](morvid::core8051::Cpu8051& cpu) {
    for (uint32_t a = 0; a < 0x1400; ++a) cpu.WriteXdata(static_cast<uint16_t>(a), 0x11);
  });
  std::vector<uint8_t> data(5000);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7 + 3);
  ice->ClearCommandLog();
  Link().SetMemoryType(kMemoryXdata);
  ASSERT_EQ(Link().WriteSectors(0x0000, data.data(), static_cast<uint32_t>(data.size())), kResultOk);

  const auto log = ice->CommandLog();
  ASSERT_EQ(log.size(), 2u);  // 8 sectors, then 2
  EXPECT_EQ(log[0].length, 4096u);
  EXPECT_EQ(log[1].length, 1024u);
  for (std::size_t i = 0; i < data.size(); ++i) ASSERT_EQ(ice->Cpu().ReadXdata(static_cast<uint16_t>(i)), data[i]);
  // The 0xFF padding of the last sector is not written.
  for (uint32_t a = 5000; a < 0x1400; ++a) ASSERT_EQ(ice->Cpu().ReadXdata(static_cast<uint16_t>(a)), 0x11) << a;
}

}  // namespace
}  // namespace simice_test
