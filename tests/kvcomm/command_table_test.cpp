// The single commands: exact blocks, direction, data length, time-out and
// attempts; the answers they take apart; run control; flash checksum;
// configuration words.
#include <functional>

#include "LinkFixture.h"

namespace kvcomm::test {
namespace {

using kvusb::kDirectionIn;
using kvusb::kDirectionOut;

// One row: a call to make on the interface, and the exact block, direction, data length, time-out
// and outbound data expected from it.
struct CommandCase {
  const char* name;
  std::function<KVResult(KVCommInterface&)> call;
  std::vector<uint8_t> cdb;
  int direction;
  uint32_t length;
  uint32_t timeout;
  std::vector<uint8_t> dataOut;
};

TEST_F(LinkTest, EachCommandBlockIsBuiltByteForByte) {
  // The lambdas capture these by reference as output targets; their values are not checked here.
  uint8_t byte = 0;
  uint16_t word = 0;
  // Halt and Step are sub-op 0x00 with the control code in byte 7, like SendControl.
  // ReadTargetByte puts a 16-bit address in bytes 4–5, while the 8-bit forms use byte 5 alone.
  // Both resets read inbound with no data, and 0xFE selects the alternate reset.
  const std::vector<CommandCase> cases = {
      {"GetUsbDeviceType", [](auto& l) { return l.GetUsbDeviceType(); },
       ExpectedCdb({{0, 0xF0}, {1, 0x01}}), kDirectionIn, 1, 10, {}},
      {"SendControl 6", [](auto& l) { return l.SendControl(6); },
       ExpectedCdb({{0, 0xFD}, {1, 0x00}, {7, 6}}), kDirectionOut, 0, 10, {}},
      {"Halt", [](auto& l) { return l.Halt(); }, ExpectedCdb({{0, 0xFD}, {7, 1}}), kDirectionOut, 0, 10, {}},
      {"Step", [](auto& l) { return l.Step(); }, ExpectedCdb({{0, 0xFD}, {7, 4}}), kDirectionOut, 0, 10, {}},
      {"SetBreakpoint", [](auto& l) { return l.SetBreakpoint(0xFF001234, 3, 1); },
       ExpectedCdb({{0, 0xFD}, {1, 0x01}, {2, 0xFF}, {3, 0x00}, {4, 0x12}, {5, 0x34}, {7, 1}, {8, 3}}),
       kDirectionOut, 0, 10, {}},
      {"ReadStatus pc", [&](auto& l) { return l.ReadStatus(word, 0); },
       ExpectedCdb({{0, 0xFD}, {1, 0x03}, {7, 0}}), kDirectionIn, 2, 10, {}},
      {"ReadStatus run", [&](auto& l) { return l.ReadStatus(word, 1); },
       ExpectedCdb({{0, 0xFD}, {1, 0x03}, {7, 1}}), kDirectionIn, 2, 10, {}},
      {"ReadTargetByte", [&](auto& l) { return l.ReadTargetByte(0x400D, byte); },
       ExpectedCdb({{0, 0xFD}, {1, 0x04}, {4, 0x40}, {5, 0x0D}, {6, 0x13}, {8, 0x01}, {9, 0x13}}),
       kDirectionIn, 1, 10, {}},
      {"ReadTargetByte8", [&](auto& l) { return l.ReadTargetByte8(0x01, byte); },
       ExpectedCdb({{0, 0xFD}, {1, 0x04}, {5, 0x01}, {6, 0x13}, {8, 0x01}, {9, 0x01}}), kDirectionIn, 1, 10, {}},
      {"WriteTargetByte8", [](auto& l) { return l.WriteTargetByte8(0x7E, 0xA5); },
       ExpectedCdb({{0, 0xFD}, {1, 0x05}, {5, 0x7E}, {6, 0x13}, {8, 0x01}, {9, 0x01}}), kDirectionOut, 1, 10,
       {0xA5}},
      {"EraseFlash", [](auto& l) { return l.EraseFlash(); },
       ExpectedCdb({{0, 0xFD}, {1, 0x20}, {6, 5}}), kDirectionOut, 0, 10, {}},
      {"ResetDevice", [](auto& l) { return l.ResetDevice(false); },
       ExpectedCdb({{0, 0xFD}, {1, 0xFF}}), kDirectionIn, 0, 10, {}},
      {"ResetDevice alternate", [](auto& l) { return l.ResetDevice(true); },
       ExpectedCdb({{0, 0xFD}, {1, 0xFE}}), kDirectionIn, 0, 10, {}},
      {"SendEntryCommand", [](auto& l) { return l.SendEntryCommand(4); },
       ExpectedCdb({{0, 0xFF}, {1, 0xFF}, {6, 4}}), kDirectionOut, 0, 10, {}},
      {"JumpTo", [](auto& l) { return l.JumpTo(0x00012000); },
       ExpectedCdb({{0, 0xFF}, {1, 0xFF}, {3, 0x01}, {4, 0x20}}), kDirectionOut, 0, 10, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dev_.commands.clear();
    EXPECT_EQ(c.call(*link_), kvusb::kResultOk);
    ASSERT_EQ(Commands().size(), 1u);
    const RecordedCommand& sent = Commands()[0];
    EXPECT_EQ(sent.cdb, c.cdb);
    EXPECT_EQ(sent.direction, c.direction);
    EXPECT_EQ(sent.length, c.length);
    EXPECT_EQ(sent.timeoutSeconds, c.timeout);
    // Every single command is sent with 3 attempts.
    EXPECT_EQ(sent.attempts, 3);
    EXPECT_EQ(sent.dataOut, c.dataOut);
  }
}

// Byte 6 of the erase is the current transfer mode, so the table's 5 (set in SetUp) becomes 3
// here.
TEST_F(LinkTest, EraseCarriesTheCurrentTransferMode) {
  link_->SetTransferMode(3);
  link_->EraseFlash();
  ASSERT_EQ(Commands().size(), 1u);
  EXPECT_EQ(Commands()[0].cdb[6], 3);
}

TEST_F(LinkTest, AnswersAreTakenLowByteFirstAndFailuresLeaveOutputsAlone) {
  // A two-byte answer of 0x34, 0x12 is read as 0x1234.
  Answer(0xFD, 0x03, kvusb::kResultOk, {0x34, 0x12});
  uint16_t value = 0;
  EXPECT_EQ(link_->ReadStatus(value, 0), kvusb::kResultOk);
  EXPECT_EQ(value, 0x1234);

  // The fake copies 0x99 into the buffer even though the result fails, so a byte still equal to 2
  // shows the output is written only on success.
  Answer(0xFD, 0x04, kvusb::kResultCheckCondition, {0x99});
  uint8_t byte = 2;
  EXPECT_EQ(link_->ReadTargetByte(0x4004, byte), kvusb::kResultCheckCondition);
  EXPECT_EQ(byte, 2);
}

// The kind starts as BootMode. An answer of 0x07 gives Firmware, 0x00 gives BootMode again, and a
// failed query leaves the previous kind whatever data came back.
TEST_F(LinkTest, DeviceKindFollowsTheQueryAndSurvivesAFailedOne) {
  EXPECT_EQ(link_->GetDeviceKind(), kDeviceKindBootMode);
  Answer(0xF0, 0x01, kvusb::kResultOk, {0x07});
  Answer(0xF0, 0x01, kvusb::kResultOk, {0x00});
  EXPECT_EQ(link_->GetUsbDeviceType(), kvusb::kResultOk);
  EXPECT_EQ(link_->GetDeviceKind(), kDeviceKindFirmware);
  EXPECT_EQ(link_->GetUsbDeviceType(), kvusb::kResultOk);
  EXPECT_EQ(link_->GetDeviceKind(), kDeviceKindBootMode);

  // Replaces the whole queue, so this failing answer is the only one left and it repeats.
  dev_.answers[{0xF0, 0x01}] = {{kvusb::kResultOsFailure, {0x01}}};
  EXPECT_EQ(link_->GetUsbDeviceType(), kvusb::kResultOsFailure);
  EXPECT_EQ(link_->GetDeviceKind(), kDeviceKindBootMode);
}

// This returns an int: 1 on success and 0 for any failing result, with the control code in byte 7.
TEST_F(LinkTest, SendControlAndWaitReportsOneOrZero) {
  EXPECT_EQ(link_->SendControlAndWait(7), 1);
  Answer(0xFD, 0x00, kvusb::kResultNotOpen);
  EXPECT_EQ(link_->SendControlAndWait(7), 0);
  EXPECT_EQ(Commands().back().cdb[7], 7);
}

TEST_F(LinkTest, GoPollsUntilTheHaltedStateAndKeepsPollingOnBothBits) {
  // 0x18 has bit 4 set too, so it must not count as halted.
  for (uint8_t status : {0x00, 0x08, 0x18, 0x1C, 0x10}) Answer(0xFD, 0x03, kvusb::kResultOk, {status, 0x00});
  // Go sends control code 2, then status reads with byte 7 = 1. The poll ends at the fifth answer,
  // 0x10; 0x18 and 0x1C, which have bit 3 set too, keep it polling. That makes 6 commands.
  EXPECT_EQ(link_->Go(), kvusb::kResultOk);
  ASSERT_EQ(Commands().size(), 6u);
  EXPECT_EQ(Commands()[0].cdb[1], 0x00);
  EXPECT_EQ(Commands()[0].cdb[7], 2);
  for (std::size_t i = 1; i < Commands().size(); ++i) {
    EXPECT_EQ(Commands()[i].cdb[1], 0x03);
    EXPECT_EQ(Commands()[i].cdb[7], 1);
  }
}

// Control, one read answered 0x00 that keeps polling, then one failing read: 3 commands, and the
// failure is returned.
TEST_F(LinkTest, GoReturnsTheFirstFailingStatusRead) {
  Answer(0xFD, 0x03, kvusb::kResultOk, {0x00, 0x00});
  Answer(0xFD, 0x03, kvusb::kResultNoSuchDevice);
  EXPECT_EQ(link_->Go(), kvusb::kResultNoSuchDevice);
  EXPECT_EQ(Commands().size(), 3u);
}

struct CrcCase {
  int32_t chip;
  bool verifyPram;
  uint8_t endSector;
};

TEST_F(LinkTest, FlashChecksumEndSectorFollowsTheChip) {
  // Byte 8 is the end sector. verifyPram lowers it from 0x7F to 0x0F only on chips 8, 9 and 10;
  // chip 11 uses 0x3F either way, and chip 3 stays 0xFF.
  const std::vector<CrcCase> cases = {
      {0, false, 0x7F},  {1, false, 0x7F}, {2, false, 0x7F},  {3, false, 0xFF},  {4, false, 0x7F},
      {5, false, 0x2F},  {6, false, 0x7F}, {7, false, 0xFF},  {8, false, 0x7F},  {8, true, 0x0F},
      {9, false, 0x7F},  {9, true, 0x0F},  {10, false, 0x7F}, {10, true, 0x0F},  {11, false, 0x3F},
      {11, true, 0x3F},  {12, false, 0x7F}, {13, false, 0xFF}, {14, false, 0xFF}, {15, false, 0xFF},
      {3, true, 0xFF},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "chip " << c.chip << " verifyPram " << c.verifyPram);
    dev_.commands.clear();
    profile_.chipType = c.chip;
    profile_.verifyPram = c.verifyPram;
    link_->GetFlashCrc();
    ASSERT_EQ(Commands().size(), 1u);
    EXPECT_EQ(Commands()[0].cdb, ExpectedCdb({{0, 0xFD}, {1, 0x02}, {7, 0}, {8, c.endSector}}));
    EXPECT_EQ(Commands()[0].direction, kDirectionIn);
    EXPECT_EQ(Commands()[0].length, 2u);
  }
}

// An answer of 0xEF, 0xBE is read as 0xBEEF and matches the image checksum. A mismatch gives
// InvalidArgument and leaves imageChecksum alone. With verifyPram on chip 9 the mismatch is
// accepted and the read value replaces imageChecksum. A failing read changes nothing.
TEST_F(LinkTest, FlashChecksumComparesWithTheImageChecksum) {
  profile_.chipType = 5;
  profile_.imageChecksum = 0xBEEF;
  Answer(0xFD, 0x02, kvusb::kResultOk, {0xEF, 0xBE});
  EXPECT_EQ(link_->GetFlashCrc(), kvusb::kResultOk);

  dev_.answers.clear();
  Answer(0xFD, 0x02, kvusb::kResultOk, {0x34, 0x12});
  EXPECT_EQ(link_->GetFlashCrc(), kvusb::kResultInvalidArgument);
  EXPECT_EQ(profile_.imageChecksum, 0xBEEF);

  // The flag excuses a mismatch only on the chips it belongs to (it keeps its
  // value when another chip is selected later).
  profile_.verifyPram = true;
  EXPECT_EQ(link_->GetFlashCrc(), kvusb::kResultInvalidArgument);
  EXPECT_EQ(profile_.imageChecksum, 0xBEEF);
  profile_.chipType = 9;
  EXPECT_EQ(link_->GetFlashCrc(), kvusb::kResultOk);
  EXPECT_EQ(profile_.imageChecksum, 0x1234);

  dev_.answers.clear();
  Answer(0xFD, 0x02, kvusb::kResultCheckCondition, {0x00, 0x00});
  EXPECT_EQ(link_->GetFlashCrc(), kvusb::kResultCheckCondition);
  EXPECT_EQ(profile_.imageChecksum, 0x1234);
}

// One case: the chip and the MTP flag, the count in the block, the per-word writes it should send,
// and whether the extra register write follows them.
struct ConfigCase {
  int32_t chip;
  bool mtp16k;
  uint16_t count;
  int expectedWrites;  // per-word writes
  bool extraWrite;
};

TEST_F(LinkTest, ConfigWordsWriteAllButTheLockByteAndTheMtpRegisterWhereItExists) {
  // Traces: a count of 4 or 9 gives 3 writes, 2 gives 1, and 1, 0 or 0xFFFF give none. The extra
  // write comes only on chips 8, 9 and 10 with mtp16k set, and even with a count of 0.
  const std::vector<ConfigCase> cases = {
      {1, false, 4, 3, false}, {8, false, 4, 3, false}, {8, true, 4, 3, true},  {9, true, 4, 3, true},
      {10, true, 4, 3, true},  {11, true, 4, 3, false}, {7, true, 4, 3, false}, {1, false, 0, 0, false},
      {9, true, 0, 0, true},   {1, false, 1, 0, false}, {1, false, 2, 1, false}, {1, false, 9, 3, false},
      {1, false, 0xFFFF, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "chip " << c.chip << " mtp " << c.mtp16k << " count " << c.count);
    dev_.commands.clear();
    profile_.chipType = c.chip;
    profile_.mtp16k = c.mtp16k;
    ConfigWords block;
    block.count = c.count;
    // Addresses 0x401C upward and values 0xAB10 upward. Each write sends only the low byte of the
    // value, so word i carries 0x10 + i.
    for (int i = 0; i < 4; ++i) {
      block.addresses[i] = static_cast<uint16_t>(0x401C + i);
      block.values[i] = static_cast<uint16_t>(0xAB10 + i);
    }
    EXPECT_EQ(link_->WriteConfigWords(block), kvusb::kResultOk);
    ASSERT_EQ(Commands().size(), static_cast<std::size_t>(c.expectedWrites + (c.extraWrite ? 1 : 0)));
    for (int i = 0; i < c.expectedWrites; ++i) {
      const auto& sent = Commands()[static_cast<std::size_t>(i)];
      EXPECT_EQ(sent.cdb, ExpectedCdb({{0, 0xFD}, {1, 0x05}, {4, 0x40}, {5, static_cast<uint8_t>(0x1C + i)},
                                        {6, 0x13}, {8, 0x01}, {9, 0x04}}));
      EXPECT_EQ(sent.dataOut, std::vector<uint8_t>{static_cast<uint8_t>(0x10 + i)});
      EXPECT_EQ(sent.direction, kDirectionOut);
    }
    if (c.extraWrite) {
      // The extra write puts 0x01 at address 0x4004, after all the word writes.
      EXPECT_EQ(Commands().back().cdb,
                ExpectedCdb({{0, 0xFD}, {1, 0x05}, {4, 0x40}, {5, 0x04}, {6, 0x13}, {8, 0x01}, {9, 0x13}}));
      EXPECT_EQ(Commands().back().dataOut, std::vector<uint8_t>{0x01});
    }
  }
}

TEST_F(LinkTest, ConfigWordsStopAtTheFirstFailure) {
  // The first word write succeeds and the second fails. The call stops there with 2 commands and
  // returns the failure.
  profile_.chipType = 9;
  profile_.mtp16k = true;
  Answer(0xFD, 0x05, kvusb::kResultOk);
  Answer(0xFD, 0x05, kvusb::kResultCheckCondition);
  ConfigWords block;
  block.count = 4;
  EXPECT_EQ(link_->WriteConfigWords(block), kvusb::kResultCheckCondition);
  EXPECT_EQ(Commands().size(), 2u);
}

}  // namespace
}  // namespace kvcomm::test
