// The simulated ICE's answers to hand-written command blocks: what it
// refuses and with which sense, and the answers the protocol fixes. The
// blocks are spelled out byte by byte, not built by the driver's builder.
#include <cstring>
#include <vector>

#include "raw_ice_fixture.h"
#include "simice/sim_crc16.h"

namespace simice_test {
namespace {

using morvid::platform::ScsiDirection;
using morvid::platform::ScsiOutcome;
using simice::SenseTriple;
using IceProtocol = RawIce;

constexpr ScsiDirection kIn = ScsiDirection::kFromDevice;
constexpr ScsiDirection kOut = ScsiDirection::kToDevice;

// Fixed results for "123456789" and "abc" pin the checksum that the flash-checksum test
// recomputes.
TEST(SimCrc16, CheckValuesOfTheChecksum) {
  const char* digits = "123456789";
  EXPECT_EQ(simice::Crc16(reinterpret_cast<const uint8_t*>(digits), 9), 0x29B1);
  EXPECT_EQ(simice::Crc16(reinterpret_cast<const uint8_t*>("abc"), 3), 0x514A);
}

TEST_F(IceProtocol, RefusedCommandsAnswerCheckConditionWithTheirSense) {
  Make(7);  // TK7325: 32 KB of flash
  // The 0x5A at code address 0 is the byte read back once the table has run.
  ice_->WithTarget([](morvid::core8051::Cpu8051& cpu) { cpu.WriteCode(0x0000, 0x5A); });
  const std::vector<uint8_t> none;
  const std::vector<uint8_t> one(1);
  const std::vector<uint8_t> two(2);
  const std::vector<uint8_t> sector(512);
  // With byte 14 cleared only half of the 47 50 signature is left; below, byte 15 changed to 0x51
  // gives a wrong one.
  Cdb noSignature = Block({{0, 0xFD}, {1, 0x03}, {7, 1}});
  noSignature[14] = 0;
  Cdb wrongSignature = Block({{0, 0xFD}, {1, 0x03}, {7, 1}});
  wrongSignature[15] = 0x51;
  // Worked sizes: the nine-sector write puts 0x1200 = 4608 = 9 * 512 in bytes 7..8; the oversized
  // payload asks 0x0201 = 513 bytes of one 512-byte sector; the direct RAM read takes 0x20 bytes
  // from 0x70, running to 0x8F; the code write puts two bytes at 0x7FFF of a 0x8000-byte flash.
  const std::vector<Refusal> cases = {
      {"unknown sub-operation", Block({{0, 0xFD}, {1, 0x77}}), kOut, none, simice::sense::kInvalidOpcode},
      {"unknown opcode", Block({{0, 0x12}}), kIn, none, simice::sense::kInvalidOpcode},
      {"boot loader's storage read", Block({{0, 0xFF}, {1, 0x28}, {6, 0x13}, {8, 1}}), kIn, sector,
       simice::sense::kInvalidOpcode},
      {"no signature", noSignature, kIn, two, simice::sense::kInvalidField},
      {"wrong signature", wrongSignature, kIn, two, simice::sense::kInvalidField},
      // Data phases other than the command's.
      {"device kind as data out", Block({{0, 0xF0}, {1, 0x01}}), kOut, one, simice::sense::kDataPhaseMismatch},
      {"device kind of two bytes", Block({{0, 0xF0}, {1, 0x01}}), kIn, two, simice::sense::kDataPhaseMismatch},
      {"status as data out", Block({{0, 0xFD}, {1, 0x03}, {7, 1}}), kOut, two, simice::sense::kDataPhaseMismatch},
      {"status of one byte", Block({{0, 0xFD}, {1, 0x03}, {7, 1}}), kIn, one, simice::sense::kDataPhaseMismatch},
      {"checksum without data", Block({{0, 0xFD}, {1, 0x02}, {8, 0x7F}}), kIn, none,
       simice::sense::kDataPhaseMismatch},
      {"byte read as data out", Block({{0, 0xFD}, {1, 0x04}, {5, 0}, {6, 0x13}, {8, 1}, {9, 1}}), kOut, one,
       simice::sense::kDataPhaseMismatch},
      {"byte write of two bytes", Block({{0, 0xFD}, {1, 0x05}, {5, 3}, {6, 0x13}, {8, 1}, {9, 1}}), kOut, two,
       simice::sense::kDataPhaseMismatch},
      {"control with data", Block({{0, 0xFD}, {1, 0x00}, {7, 1}}), kOut, sector, simice::sense::kDataPhaseMismatch},
      {"erase with data", Block({{0, 0xFD}, {1, 0x20}, {6, 5}}), kOut, sector, simice::sense::kDataPhaseMismatch},
      {"sector read of part of a sector", Block({{0, 0xFD}, {1, 0x28}, {6, 0x13}, {8, 16}}), kIn,
       std::vector<uint8_t>(100), simice::sense::kDataPhaseMismatch},
      {"sector write as data in", Block({{0, 0xFD}, {1, 0x2A}, {6, 0x13}, {8, 16}}), kIn, sector,
       simice::sense::kDataPhaseMismatch},
      {"sector write of nine sectors", Block({{0, 0xFD}, {1, 0x2A}, {6, 0x13}, {7, 0x12}, {8, 0}}), kOut,
       std::vector<uint8_t>(9 * 512), simice::sense::kDataPhaseMismatch},
      // Fields that do not fit.
      {"payload above the data phase", Block({{0, 0xFD}, {1, 0x28}, {6, 0x13}, {7, 0x02}, {8, 0x01}}), kIn, sector,
       simice::sense::kInvalidField},
      {"write payload needing fewer sectors", Block({{0, 0xFD}, {1, 0x2A}, {6, 0x13}, {8, 1}}), kOut,
       std::vector<uint8_t>(1024), simice::sense::kInvalidField},
      {"unknown memory type", Block({{0, 0xFD}, {1, 0x28}, {6, 3}, {8, 1}}), kIn, sector,
       simice::sense::kInvalidField},
      {"erase of external data", Block({{0, 0xFD}, {1, 0x20}, {6, 0x13}}), kOut, none, simice::sense::kInvalidField},
      {"erase without a memory type", Block({{0, 0xFD}, {1, 0x20}}), kOut, none, simice::sense::kInvalidField},
      {"breakpoint slot 5", Block({{0, 0xFD}, {1, 0x01}, {7, 1}, {8, 5}}), kOut, none, simice::sense::kInvalidField},
      {"control code 3", Block({{0, 0xFD}, {1, 0x00}, {7, 3}}), kOut, none, simice::sense::kInvalidField},
      {"status selector 2", Block({{0, 0xFD}, {1, 0x03}, {7, 2}}), kIn, two, simice::sense::kInvalidField},
      {"identity family is read-only", Block({{0, 0xFD}, {1, 0x05}, {5, 0}, {6, 0x13}, {8, 1}, {9, 1}}), kOut, one,
       simice::sense::kInvalidField},
      // Addresses outside what they name.
      {"direct RAM past 0x7F", Block({{0, 0xFD}, {1, 0x28}, {5, 0x70}, {6, 1}, {8, 0x20}}), kIn, sector,
       simice::sense::kAddressOutOfRange},
      {"SFR below 0x80", Block({{0, 0xFD}, {1, 0x28}, {5, 0x7F}, {6, 4}, {8, 1}}), kIn, sector,
       simice::sense::kAddressOutOfRange},
      {"code write past the flash", Block({{0, 0xFD}, {1, 0x2A}, {4, 0x7F}, {5, 0xFF}, {6, 5}, {8, 2}}), kOut, sector,
       simice::sense::kAddressOutOfRange},
      {"breakpoint in external data space", Block({{0, 0xFD}, {1, 0x01}, {2, 0x01}, {4, 0x08}, {7, 1}, {8, 0}}), kOut,
       none, simice::sense::kAddressOutOfRange},
      {"flash-mode breakpoint beyond the flash", Block({{0, 0xFD}, {1, 0x01}, {4, 0x80}, {7, 2}, {8, 1}}), kOut, none,
       simice::sense::kAddressOutOfRange},
      {"configuration space outside 0x401C-0x401F",
       Block({{0, 0xFD}, {1, 0x04}, {4, 0x40}, {5, 0x20}, {6, 0x13}, {8, 1}, {9, 4}}), kIn, one,
       simice::sense::kAddressOutOfRange},
  };
  ExpectRefused(cases);
  // None of the refused commands erased or wrote the flash.
  EXPECT_EQ(ice_->Cpu().ReadCode(0x0000), 0x5A);
  // 0x7FFF is where the refused write past the flash would have started; it stays 0.
  EXPECT_EQ(ice_->Cpu().ReadCode(0x7FFF), 0x00);
}

TEST_F(IceProtocol, EraseOfTheCodeFlashAndTheFlashModeMarkerInsideIt) {
  Make(5);  // TK2410: 6 KB of flash
  // 0x17FF is the last byte of 6144 = 0x1800 bytes of flash.
  ice_->WithTarget([](morvid::core8051::Cpu8051& cpu) { cpu.WriteCode(0x17FF, 0x5A); });
  // With byte 7 = 2, a breakpoint at 0x17FF is accepted, while 0x1800, one past the flash, is
  // refused.
  EXPECT_EQ(SendOut(Block({{0, 0xFD}, {1, 0x01}, {4, 0x17}, {5, 0xFF}, {7, 2}, {8, 1}})).scsiStatus, 0);
  EXPECT_EQ(SenseOf(SendOut(Block({{0, 0xFD}, {1, 0x01}, {4, 0x18}, {7, 2}, {8, 1}}))),
            simice::sense::kAddressOutOfRange);
  // Erasing memory type 5 leaves the flash at 0x00, unlike unwritten boot-loader storage, which
  // reads 0xFF.
  ASSERT_EQ(SendOut(Block({{0, 0xFD}, {1, 0x20}, {6, 5}})).scsiStatus, 0);
  EXPECT_EQ(ice_->Cpu().ReadCode(0x17FF), 0x00);
}

TEST_F(IceProtocol, ChipModelsReportTheirIdentityAndFlashSize) {
  struct Case {
    int32_t code;
    uint8_t family, type, reg4004;
    uint32_t flash;
  };
  // The flash sizes are 0x8000 = 32 KB, 6144 = 6 KB and 0x4000 = 16 KB.
  const Case cases[] = {
      {7, 0x73, 0x05, 0, 0x8000},  {5, 0x24, 0x01, 0, 6144},    {2, 0x73, 0x02, 0, 0x4000},
      {9, 0x91, 0x02, 1, 0x4000},  {10, 0x91, 0x02, 0, 0x8000}, {11, 0x91, 0x03, 1, 0x4000},
      {12, 0x91, 0x03, 0, 0x8000}, {15, 0x73, 0x71, 0, 0x8000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    Make(c.code);
    std::vector<uint8_t> byte(1);
    // Byte reads of type 0x13 at addresses 0 and 1 give family and type; 0x4004 is checked only in
    // bit 0, and 0x400D must hold the valid-device mark.
    ASSERT_EQ(SendIn(Block({{0, 0xFD}, {1, 0x04}, {5, 0}, {6, 0x13}, {8, 1}, {9, 1}}), &byte).scsiStatus, 0);
    EXPECT_EQ(byte[0], c.family);
    // Only the first read's status is asserted; the later reads reuse its one-byte buffer.
    Send(Block({{0, 0xFD}, {1, 0x04}, {5, 1}, {6, 0x13}, {8, 1}, {9, 1}}), ScsiDirection::kFromDevice, &byte);
    EXPECT_EQ(byte[0], c.type);
    Send(Block({{0, 0xFD}, {1, 0x04}, {4, 0x40}, {5, 0x04}, {6, 0x13}, {8, 1}, {9, 0x13}}),
         ScsiDirection::kFromDevice, &byte);
    EXPECT_EQ(byte[0] & 1, c.reg4004);
    Send(Block({{0, 0xFD}, {1, 0x04}, {4, 0x40}, {5, 0x0D}, {6, 0x13}, {8, 1}, {9, 0x13}}),
         ScsiDirection::kFromDevice, &byte);
    EXPECT_EQ(byte[0], simice::kValidDeviceMark);
    EXPECT_EQ(ice_->Cpu().CodeSize(), c.flash);
  }
}

TEST_F(IceProtocol, FlashChecksumCoversTheNamedSectorsInclusive) {
  Make(7);
  // Sector 1 (bytes 128-255) holds "123456789" followed by zeros.
  std::vector<uint8_t> data(512, 0xFF);
  std::memcpy(data.data(), "123456789", 9);
  // Only the 9 payload bytes land at code 0x80, though the 512-byte buffer is filled with 0xFF;
  // the rest of sector 1 stays 0.
  ASSERT_EQ(Send(Block({{0, 0xFD}, {1, 0x2A}, {5, 0x80}, {6, 5}, {8, 9}}), ScsiDirection::kToDevice, &data).scsiStatus,
            0);
  // Flash sectors here are 128 bytes, so sector 1 spans 0x80..0xFF.
  std::vector<uint8_t> expectedSector(128, 0x00);
  std::memcpy(expectedSector.data(), "123456789", 9);

  std::vector<uint8_t> answer(2);
  // Byte 7 names the first sector and byte 8 the last, both included, so 1..1 covers 128 bytes.
  ASSERT_EQ(Send(Block({{0, 0xFD}, {1, 0x02}, {7, 1}, {8, 1}}), ScsiDirection::kFromDevice, &answer).scsiStatus, 0);
  // The two-byte answer comes low byte first.
  EXPECT_EQ(answer[0] + 256 * answer[1], simice::Crc16(expectedSector.data(), 128));

  std::vector<uint8_t> firstTwo(256, 0x00);
  std::memcpy(firstTwo.data() + 128, "123456789", 9);
  // Sectors 0..1 cover bytes 0-255, so sector 0's zeros enter the checksum.
  Send(Block({{0, 0xFD}, {1, 0x02}, {7, 0}, {8, 1}}), ScsiDirection::kFromDevice, &answer);
  EXPECT_EQ(answer[0] + 256 * answer[1], simice::Crc16(firstTwo.data(), 256));
}

TEST_F(IceProtocol, CommandLogKeepsTheNewestCommandsWithinItsBound) {
  Make(7);
  std::vector<uint8_t> two(2);
  // Ten more than the log holds, so the oldest ten drop out while CommandsReceived still counts
  // every one.
  const std::size_t sent = simice::kCommandLogCapacity + 10;
  for (std::size_t i = 0; i < sent; ++i) {
    // Alternating status selectors 0 and 1 let the last entry be told from the one before it.
    Send(Block({{0, 0xFD}, {1, 0x03}, {7, static_cast<int>(i % 2)}}), ScsiDirection::kFromDevice, &two);
  }
  const auto log = ice_->CommandLog();
  EXPECT_EQ(ice_->CommandsReceived(), sent);
  ASSERT_EQ(log.size(), simice::kCommandLogCapacity);
  EXPECT_EQ(log.back().opcode(), 0xFD);
  EXPECT_EQ(log.back().subop(), 0x03);
  // sent - 1 is the index of the last command sent, so byte 7 must equal its parity.
  EXPECT_EQ(log.back().cdb[7], (sent - 1) % 2);
  EXPECT_FALSE(log.back().toDevice);
  EXPECT_EQ(log.back().length, 2u);
}

}  // namespace
}  // namespace simice_test
