// Injected faults seen through the ICE link and the USB transport: each
// layer's result is what a real ICE's failure would give.
#include <string>
#include <vector>

#include "hexloader/Crc16.h"
#include "sim_stack_fixture.h"

namespace simice_test {
namespace {

using kvusb::kResultCheckCondition;
using kvusb::kResultInvalidArgument;
using kvusb::kResultNoSuchDevice;
using kvusb::kResultOk;
using kvusb::kResultOsFailure;
using simice::CommandFault;
using simice::FaultKind;

class SimStackFaults : public SimStack {
 protected:
  uint16_t Status() {
    uint16_t value = 0;
    lastResult_ = Link().ReadStatus(value, kvcomm::kStatusRunState);
    return value;
  }
  kvusb::KVResult lastResult_ = 0;
};

TEST_F(SimStackFaults, InjectedFailuresSurfaceWithTheirLayersCodes) {
  struct Case {
    const char* name;
    CommandFault fault;
    uint32_t times;
    kvusb::KVResult result;
    uint32_t storedOsError;
    uint32_t storedSense;
  };
  const Case cases[] = {
      {"check condition", {FaultKind::kCheckCondition, 0, {0x03, 0x11, 0x00}}, 1, kResultCheckCondition, 0,
       0x031100},
      {"OS failure on every attempt", {FaultKind::kOsError, 31, {}}, 3, kResultOsFailure, 31, 0},
      // The channel repeats a refused OS call: one refusal leaves no trace.
      {"OS failure once", {FaultKind::kOsError, 31, {}}, 1, kResultOk, 0, 0},
      // An answer a byte short is not taken for the ICE's whole answer.
      {"data-in one byte short", {FaultKind::kShortTransfer, 0, {}, 1}, 1, kvusb::kResultShortTransfer, 0, 0},
      {"data-in without any byte", {FaultKind::kShortTransfer, 0, {}, 2}, 1, kvusb::kResultShortTransfer, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    simice::UninstallAll();
    auto ice = simice::CreateIces(1, simice::IceOptions{}).front();
    Connect();
    ice->FailCommand(1, c.fault, c.times);
    Status();
    EXPECT_EQ(lastResult_, c.result);
    EXPECT_EQ(Link().Manager()->GetLastOsError(), c.storedOsError);
    EXPECT_EQ(Link().Manager()->GetLastSense(), c.storedSense);
    // The fault is spent: the next command is answered.
    EXPECT_EQ(Status() & 0x18, 0x10);
    EXPECT_EQ(lastResult_, kResultOk);
  }
}

// Data sent short reaches the ICE without its end: the write fails rather
// than passing for done.
TEST_F(SimStackFaults, ADataOutPhaseTakenShortFailsTheWrite) {
  struct Case {
    const char* name;
    bool cut;
    kvusb::KVResult result;
  };
  const Case cases[] = {
      {"whole", false, kResultOk},
      {"one byte short", true, kvusb::kResultShortTransfer},
  };
  auto ice = simice::CreateIces(1, simice::IceOptions{}).front();
  Connect();
  // One sector of external data at 0x0000 (payload length in bytes 7..8).
  uint8_t cdb[16] = {0xFD, 0x2A, 0, 0, 0, 0, 0x13, 0x02, 0x00, 0, 0, 0, 0, 0, 0x47, 0x50};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> sector(512, 0x5A);
    if (c.cut) ice->FailCommand(1, CommandFault{FaultKind::kShortTransfer, 0, {}, 1});
    EXPECT_EQ(Link().Manager()->ExecuteCommand(cdb, kvusb::kDirectionOut, sector.data(), 512, 10, 3), c.result);
  }
}

TEST_F(SimStackFaults, UnpluggedIceFailsThenDisappearsAndComesBack) {
  auto ice = simice::CreateIces(1, simice::IceOptions{}).front();
  Connect();
  ice->Unplug();
  Status();
  EXPECT_EQ(lastResult_, kResultOsFailure);
  EXPECT_NE(Link().Manager()->GetLastOsError(), 0u);

  ASSERT_EQ(Link().Manager()->Enumerate(), kResultOk);
  EXPECT_EQ(Link().GetDeviceCount(), 0);
  uint8_t cdb[16] = {0xFD, 0x03, 0, 0, 0, 0, 0, 0x01, 0, 0, 0, 0, 0, 0, 0x47, 0x50};
  uint8_t answer[2] = {};
  EXPECT_EQ(Link().Manager()->ExecuteCommand(cdb, kvusb::kDirectionIn, answer, 2, 10, 3), kResultNoSuchDevice);
  EXPECT_EQ(Link().FindDevices(), 0);

  ice->Replug();
  ASSERT_EQ(Link().FindDevices(), 1);
  EXPECT_EQ(std::string(Link().GetSerialNumber()), ice->SerialNumber());
  EXPECT_EQ(Status() & 0x18, 0x10);
  EXPECT_EQ(lastResult_, kResultOk);
}

TEST_F(SimStackFaults, RefusedBreakpointCorruptedFlashAndIgnoredHalt) {
  auto ice = simice::CreateIces(1, simice::IceOptions{}).front();
  Connect();

  ice->SetRefuseBreakpoints(true, {0x05, 0x26, 0x00});
  EXPECT_EQ(Link().SetBreakpoint(0x0100, 0, 1), kResultCheckCondition);
  EXPECT_EQ(Link().Manager()->GetLastSense(), 0x052600u);
  EXPECT_FALSE(ice->BreakpointAt(0).has_value());
  ice->SetRefuseBreakpoints(false);
  EXPECT_EQ(Link().SetBreakpoint(0x0100, 0, 1), kResultOk);
  EXPECT_EQ(Link().SetBreakpoint(0x0100, 0, 0), kResultOk);

  // An erased TK7325 holds 32 KB of zeros; the driver's CRC of that image.
  profile_.chipType = 7;
  const std::vector<uint8_t> erased(0x8000, 0x00);
  profile_.imageChecksum = hexloader::Crc16CcittFalse(erased.data(), erased.size());
  const uint8_t sjmpSelf[] = {0x80, 0xFE};  // the target loops on itself
  Link().SetMemoryType(kvcomm::kMemoryCode);
  ASSERT_EQ(Link().EraseFlash(), kResultOk);
  EXPECT_EQ(Link().GetFlashCrc(), kResultOk);
  ice->SetFlashCorruption(0x4000);
  ASSERT_EQ(Link().WriteSectors(0, sjmpSelf, sizeof sjmpSelf), kResultOk);
  EXPECT_EQ(ice->Cpu().ReadCode(0x4000), 0xFF);
  EXPECT_EQ(Link().GetFlashCrc(), kResultInvalidArgument);

  // A halt that is ignored leaves Go polling until the ICE is gone.
  ice->SetNeverHalt(true);
  ASSERT_EQ(Link().ResetDevice(false), kResultOk);
  kvusb::KVResult goResult = 0xFFFF;
  std::thread runner([&] { goResult = Link().Go(); });
  ASSERT_TRUE(WaitFor([&] { return ice->TargetRunning(); }));
  EXPECT_EQ(Link().Halt(), kResultOk);
  // The command log is bounded and a busy poll fills it: count from empty.
  ice->ClearCommandLog();
  EXPECT_TRUE(WaitFor([&] { return CountCommands(*ice, 0xFD, 0x03) > 3; }));
  EXPECT_TRUE(ice->TargetRunning());
  ice->Unplug();
  runner.join();
  EXPECT_EQ(goResult, kResultOsFailure);
}

}  // namespace
}  // namespace simice_test
