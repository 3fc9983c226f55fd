// Result mapping, attempts, variant choice and stored codes of the device
// channel, seen through a scripted disk and the device's command log.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "channel_fixture.h"

namespace kvusb_test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::SizeIs;

// No handler is registered for this opcode unless a test scripts one, so by default the disk
// completes each command with its full length.
constexpr uint8_t kOp = 0xFD;
constexpr uint32_t kSectorBytes = 512;

TEST_F(ChannelTest, CheckConditionStoresMaskedSenseAndKeepsLength) {
  // Key byte 0x85 carries a flag bit above the key; only the low nibble counts.
  disk_.Script(kOp, {WithStatus(0x02, 0x85, 0x24, 0x00)});
  std::vector<uint8_t> buffer(kSectorBytes);
  uint32_t length = kSectorBytes;

  EXPECT_EQ(Read(kOp, buffer, &length), kvusb::kResultCheckCondition);
  EXPECT_EQ(device_->GetLastSense(), 0x052400u);
  EXPECT_EQ(device_->GetLastOsError(), 0u);
  // A check condition leaves the caller's length as it was, even though the scripted outcome
  // transferred 0 bytes.
  EXPECT_EQ(length, kSectorBytes);
  EXPECT_THAT(disk_.Sent(), SizeIs(1)) << "a device answer is never retried";
  ASSERT_THAT(LogLines(), SizeIs(1));
  // The log prints the sense without leading zeros, and Retry stays 0 because a device answer
  // makes only one call.
  EXPECT_THAT(LogLines()[0], HasSubstr("[Result:0x4,Timeout:2,Retry:0,IOErr:0x0,SenseKey:0x52400]"));
}

// failuresFirst refused OS calls come before one completion; callsMade is how many requests should
// reach the disk and loggedRetry the Retry field of the single log line.
struct AttemptCase {
  int failuresFirst;
  uint16_t attempts;
  kvusb::KVResult result;
  size_t callsMade;
  int loggedRetry;
};

class AttemptTest : public ChannelTest, public ::testing::WithParamInterface<AttemptCase> {};

TEST_P(AttemptTest, RetriesOnlyRefusedOsCallsAndLogsRetryCount) {
  const AttemptCase& c = GetParam();
  // Error 31 is only a marker to check that the stored OS error comes from the last refused call.
  std::vector<ScsiOutcome> script(static_cast<size_t>(c.failuresFirst), OsFailure(31));
  script.push_back(Completed(kSectorBytes));
  disk_.Script(kOp, script);
  std::vector<uint8_t> buffer(kSectorBytes);
  uint32_t length = kSectorBytes;

  EXPECT_EQ(Read(kOp, buffer, &length, c.attempts), c.result);
  EXPECT_THAT(disk_.Sent(), SizeIs(c.callsMade));
  EXPECT_EQ(device_->GetLastOsError(), c.result == kvusb::kResultOsFailure ? 31u : 0u);
  // However many attempts are made, each command writes exactly one log line.
  ASSERT_THAT(LogLines(), SizeIs(1));
  const std::string expected = "Retry:" + std::to_string(c.loggedRetry) + ",";
  EXPECT_THAT(LogLines()[0], HasSubstr(expected));
}

// Traces: {2,3} fails twice, succeeds on call three and logs Retry:2; {9,3} stops after three
// calls with Retry:3; {1,0} shows that zero attempts still makes one call, logging Retry:1.
INSTANTIATE_TEST_SUITE_P(Attempts, AttemptTest,
                         ::testing::Values(AttemptCase{0, 3, kvusb::kResultOk, 1, 0},
                                           AttemptCase{2, 3, kvusb::kResultOk, 3, 2},
                                           AttemptCase{3, 3, kvusb::kResultOsFailure, 3, 3},
                                           AttemptCase{9, 3, kvusb::kResultOsFailure, 3, 3},
                                           AttemptCase{1, 1, kvusb::kResultOsFailure, 1, 1},
                                           AttemptCase{1, 0, kvusb::kResultOsFailure, 1, 1}));

TEST_F(ChannelTest, StatusOfARefusedOsCallIsIgnored) {
  // A port that fails the OS call leaves whatever bytes in the status field;
  // they are not an answer of the disk.
  ScsiOutcome refused = WithStatus(0x02, 0x05, 0x24, 0x00);
  // osCallSucceeded false must win over the check-condition status and sense set just above.
  refused.osCallSucceeded = false;
  refused.osError = 1167;
  disk_.Script(kOp, {refused});
  std::vector<uint8_t> buffer(kSectorBytes);
  uint32_t length = kSectorBytes;

  EXPECT_EQ(Read(kOp, buffer, &length), kvusb::kResultOsFailure);
  EXPECT_EQ(device_->GetLastOsError(), 1167u);
  // No sense is stored because the status bytes of a refused call are never read.
  EXPECT_EQ(device_->GetLastSense(), 0u);
}

// OpCodes F0, F1 and F2 each get their own failure so the stored codes can be told apart.
TEST_F(ChannelTest, StoredCodesSurviveLaterSuccessAndFollowTheLastFailure) {
  disk_.Script(0xF0, {OsFailure(21)});
  disk_.Script(0xF1, {WithStatus(0x02, 0x03, 0x11, 0x01)});
  disk_.Script(0xF2, {WithStatus(0x02, 0x06, 0x29, 0x00)});
  std::vector<uint8_t> buffer(16);
  uint32_t length = 16;

  EXPECT_EQ(Read(0xF0, buffer, &length), kvusb::kResultOsFailure);
  EXPECT_EQ(Read(0xF1, buffer, &length), kvusb::kResultCheckCondition);
  // A success does not clear the OS error 21 or the sense 0x031101 (key 3, ASC 0x11, ASCQ 0x01)
  // stored by the two calls before it.
  EXPECT_EQ(Read(kOp, buffer, &length), kvusb::kResultOk);
  EXPECT_EQ(device_->GetLastOsError(), 21u);
  EXPECT_EQ(device_->GetLastSense(), 0x031101u);
  EXPECT_EQ(Read(0xF2, buffer, &length), kvusb::kResultCheckCondition);
  EXPECT_EQ(device_->GetLastSense(), 0x062900u);
  // The log carries the stored codes as they stand after each command.
  const auto lines = LogLines();
  ASSERT_THAT(lines, SizeIs(4));
  EXPECT_THAT(lines[2], HasSubstr("[Result:0x0,Timeout:2,Retry:0,IOErr:0x15,SenseKey:0x31101]"));
}

struct VariantCase {
  uint32_t length;
  bool write;
  ScsiVariant variant;
  // The variant name the log line should carry in its second bracket.
  const char* tag;
};

class VariantTest : public ChannelTest, public ::testing::WithParamInterface<VariantCase> {};

// Buffer length alone picks the request shape, the same way for reads and writes.
TEST_P(VariantTest, LengthChoosesTheRequestShape) {
  const VariantCase& c = GetParam();
  std::vector<uint8_t> buffer(c.length, 0x5A);
  uint32_t length = c.length;
  const kvusb::KVResult result = c.write ? Write(kOp, buffer) : Read(kOp, buffer, &length);

  EXPECT_EQ(result, kvusb::kResultOk);
  const auto sent = disk_.Sent();
  ASSERT_THAT(sent, SizeIs(1));
  EXPECT_EQ(sent[0].variant, c.variant);
  EXPECT_EQ(sent[0].dataLength, c.length);
  EXPECT_EQ(sent[0].direction, c.write ? ScsiDirection::kToDevice : ScsiDirection::kFromDevice);
  ASSERT_THAT(LogLines(), SizeIs(1));
  EXPECT_THAT(LogLines()[0], HasSubstr(std::string("SN:ICE0001][") + c.tag + "][Result:0x0,"));
}

// 16384 bytes still go buffered while 16385 switch to the direct variant.
INSTANTIATE_TEST_SUITE_P(
    Lengths, VariantTest,
    ::testing::Values(VariantCase{16384, false, ScsiVariant::kBuffered, "DoScsiCmdPassThrough"},
                      VariantCase{16385, false, ScsiVariant::kDirect, "DoScsiCmdPassThroughDirect"},
                      VariantCase{16384, true, ScsiVariant::kBuffered, "DoScsiCmdPassThrough"},
                      VariantCase{16385, true, ScsiVariant::kDirect, "DoScsiCmdPassThroughDirect"}));

TEST_F(ChannelTest, ReadOfLengthZeroStillSendsTheCommand) {
  uint32_t length = 0;
  const auto cdb = Cdb(kOp);
  // A null buffer with length 0 is accepted; the command still reaches the disk as an inbound
  // transfer with the CDB unchanged.
  EXPECT_EQ(device_->ReadCommand(cdb.data(), 16, nullptr, &length, 2, 3), kvusb::kResultOk);
  const auto sent = disk_.Sent();
  ASSERT_THAT(sent, SizeIs(1));
  EXPECT_EQ(sent[0].dataLength, 0u);
  EXPECT_EQ(sent[0].direction, ScsiDirection::kFromDevice);
  EXPECT_EQ(sent[0].cdb, std::vector<uint8_t>(cdb.begin(), cdb.end()));
  EXPECT_EQ(length, 0u);
}

TEST_F(ChannelTest, ReadReportsBytesReceivedAndWriteSendsItsData) {
  disk_.On(kOp, [](const ScsiRequest& request) {
    // The handler fills only the first 100 bytes of the caller's buffer through request.data and
    // reports 100 transferred.
    for (uint32_t i = 0; i < 100; ++i) request.data[i] = static_cast<uint8_t>(i);
    return Completed(100);
  });
  std::vector<uint8_t> buffer(kSectorBytes, 0xEE);
  uint32_t length = kSectorBytes;
  ASSERT_EQ(Read(kOp, buffer, &length), kvusb::kResultOk);
  EXPECT_EQ(length, 100u);
  EXPECT_EQ(buffer[99], 99);
  // Byte 100 keeps its 0xEE fill, so nothing past the reported count is written back.
  EXPECT_EQ(buffer[100], 0xEE);

  const std::vector<uint8_t> out = {1, 2, 3, 4};
  ASSERT_EQ(Write(0xFE, out), kvusb::kResultOk);
  const auto sent = disk_.Sent();
  ASSERT_THAT(sent, SizeIs(2));
  // The fake copies outbound data at send time, so this proves the write carried the caller's four
  // bytes.
  EXPECT_EQ(sent[1].dataOut, out);
  EXPECT_EQ(sent[1].timeoutSeconds, 2u);
}

TEST_F(ChannelTest, ClosedDeviceSendsNothingLogsNothingAndKeepsCodes) {
  disk_.Script(0xF0, {OsFailure(21)});
  disk_.Script(0xF1, {WithStatus(0x02, 0x05, 0x20, 0x00)});
  std::vector<uint8_t> buffer(16);
  uint32_t length = 16;
  // Results are ignored; these two calls only set stored OS error 21 and sense 0x052000 before the
  // close.
  Read(0xF0, buffer, &length);
  Read(0xF1, buffer, &length);
  const size_t sentBefore = disk_.Sent().size();
  const size_t loggedBefore = LogLines().size();

  EXPECT_EQ(device_->Close(), kvusb::kResultOk);
  EXPECT_FALSE(device_->IsOpen());
  // Close destroys the port, so the fake disk has no live port left.
  EXPECT_EQ(disk_.portsAlive(), 0);
  EXPECT_EQ(Read(kOp, buffer, &length), kvusb::kResultNotOpen);
  EXPECT_EQ(Write(kOp, buffer), kvusb::kResultNotOpen);
  EXPECT_EQ(disk_.Sent().size(), sentBefore);
  // Refused commands on a closed device add no log lines.
  EXPECT_EQ(LogLines().size(), loggedBefore);
  EXPECT_EQ(device_->GetLastOsError(), 21u);
  EXPECT_EQ(device_->GetLastSense(), 0x052000u);

  // Reopen uses the same device info and gives a working channel again.
  EXPECT_EQ(device_->Reopen(), kvusb::kResultOk);
  EXPECT_EQ(Read(kOp, buffer, &length), kvusb::kResultOk);
}

TEST_F(ChannelTest, UnusableArgumentsAreRefusedBeforeAnythingIsSent) {
  std::array<uint8_t, 17> longCdb{};
  std::vector<uint8_t> buffer(16);
  uint32_t length = 16;
  // A CDB longer than 16 bytes, a null CDB, a null length pointer and a write with a null buffer
  // are each refused before any request is built.
  EXPECT_EQ(device_->ReadCommand(longCdb.data(), 17, buffer.data(), &length, 2, 3), kvusb::kResultInvalidArgument);
  EXPECT_EQ(device_->ReadCommand(nullptr, 16, buffer.data(), &length, 2, 3), kvusb::kResultInvalidArgument);
  EXPECT_EQ(device_->ReadCommand(longCdb.data(), 16, buffer.data(), nullptr, 2, 3), kvusb::kResultInvalidArgument);
  EXPECT_EQ(device_->WriteCommand(longCdb.data(), 16, nullptr, &length, 2, 3), kvusb::kResultInvalidArgument);
  EXPECT_THAT(disk_.Sent(), SizeIs(0));
}

TEST_F(ChannelTest, OpenReplacesThePortAndFailedOpenLeavesDeviceClosed) {
  // SetUp already opened once, so this Open opens a second port while the first is destroyed,
  // giving 2 opened and 1 alive.
  EXPECT_EQ(device_->Open(), kvusb::kResultOk);
  EXPECT_EQ(disk_.portsOpened(), 2);
  EXPECT_EQ(disk_.portsAlive(), 1);

  // The fake now claims the path but reports error 5 and hands back no port.
  disk_.RefuseOpen(5);
  EXPECT_EQ(device_->Open(), kvusb::kResultOpenFailed);
  EXPECT_FALSE(device_->IsOpen());
  // The failed Open also dropped the previous port, leaving the device closed.
  EXPECT_EQ(disk_.portsAlive(), 0);
}

TEST(ChannelOpen, FallsBackToVolumePathWhenNodePathIsEmpty) {
  FakeDisk disk("fake:E:");
  // An empty node path makes Open use the volume path, which this FakeDisk claims.
  DevicePtr device(new kvusb::C_KVMassStorageDevice(MakeInfo("", "fake:E:")));
  EXPECT_EQ(device->Open(), kvusb::kResultOk);
  EXPECT_TRUE(device->IsOpen());
  EXPECT_EQ(disk.portsOpened(), 1);
}

TEST(ChannelOpen, PathNoOpenerClaimsGoesToTheOsAndMayFail) {
  FakeDisk disk("fake:other");
  // No FakeDisk claims this path, so no fake port is opened, and the open fails because the path
  // does not exist.
  DevicePtr device(new kvusb::C_KVMassStorageDevice(MakeInfo("/no/such/morvid-disk")));
  EXPECT_EQ(device->Open(), kvusb::kResultOpenFailed);
  EXPECT_FALSE(device->IsOpen());
  EXPECT_EQ(disk.portsOpened(), 0);
}

TEST(ChannelInterfaces, QueryInterfaceByKind) {
  DevicePtr device(new kvusb::C_KVMassStorageDevice(MakeInfo("fake:none")));
  void* face = nullptr;
  // The device and mass-storage kinds both return the same I_KVMassStorageDevice pointer.
  EXPECT_EQ(device->QueryInterface(kvusb::kKindDevice, &face), 0);
  EXPECT_EQ(face, static_cast<kvusb::I_KVMassStorageDevice*>(device.get()));
  EXPECT_EQ(device->QueryInterface(kvusb::kKindMassStorage, &face), 0);
  EXPECT_EQ(face, static_cast<kvusb::I_KVMassStorageDevice*>(device.get()));
  ASSERT_EQ(device->QueryInterface(kvusb::kKindInternal, &face), 0);
  // The internal kind returns another interface whose owner is the device; it reports closed
  // because this device was never opened.
  auto* internal = static_cast<kvusb::I_KVUsbDeviceInternal*>(face);
  EXPECT_EQ(internal->GetOwner(), static_cast<kvusb::I_KVMassStorageDevice*>(device.get()));
  EXPECT_FALSE(internal->IsOpen());
  for (uint32_t kind : {uint32_t{kvusb::kKindSerialPort}, uint32_t{2}, uint32_t{0xFFFE}}) {
    // face is preset to a non-null value to show that a refused kind clears it to null.
    face = device.get();
    EXPECT_EQ(device->QueryInterface(kind, &face), kvusb::kE_FAIL) << kind;
    EXPECT_EQ(face, nullptr);
  }
  EXPECT_EQ(device->QueryInterface(kvusb::kKindDevice, nullptr), kvusb::kE_FAIL);
}

TEST(ChannelInterfaces, ReferenceCountAndLogName) {
  DevicePtr device(new kvusb::C_KVMassStorageDevice(MakeInfo("fake:none")));
  // The count starts at 1 for the DevicePtr, so AddRef gives 2 and Release returns to 1.
  EXPECT_EQ(device->AddRef(), 2u);
  EXPECT_EQ(device->Release(), 1u);

  device->SetLogName("0123456789012345678901234567890123456789EXTRA");
  // The log name is cut to its first 40 characters: the four digit runs are kept and EXTRA is
  // dropped.
  EXPECT_STREQ(device->GetLogName(), "0123456789012345678901234567890123456789");
  device->SetLogName("ice");
  EXPECT_STREQ(device->GetLogName(), "ice");
  EXPECT_STREQ(device->GetDeviceInfo()->GetSerialNumber(), "ICE0001");
}

}  // namespace
}  // namespace kvusb_test
