// The simulated ICE's boot loader on hand-written blocks: what it refuses,
// its storage, and when a firmware upload starts the firmware.
#include <algorithm>
#include <cstring>
#include <vector>

#include "raw_ice_fixture.h"
#include "simice/ice_firmware_format.h"

namespace simice_test {
namespace {

using morvid::platform::ScsiDirection;
using morvid::platform::ScsiOutcome;

constexpr ScsiDirection kIn = ScsiDirection::kFromDevice;
constexpr ScsiDirection kOut = ScsiDirection::kToDevice;
// Byte 6 tells the two apart: 0x15 for a firmware write, 0x13 for the boot loader's storage; the
// refusal table shows each one refused under the other's command.
constexpr uint8_t kFirmwareCode = 0x15;
constexpr uint8_t kStorageCode = 0x13;

// FD 2A of `sectors` firmware sectors at byte address `address`, of a file of `total` sectors.
Cdb FirmwareWrite(uint32_t address, uint32_t sectors, uint32_t total) {
  // Example: FirmwareWrite(0x400, 1, 3) sets bytes 2..5 to 00 00 04 00, byte 8 to 1 and bytes
  // 12..13 to 00 03; the sector count passes through a single byte.
  return Block({{0, 0xFD}, {1, 0x2A}, {2, static_cast<int>(address >> 24)}, {3, static_cast<int>(address >> 16 & 0xFF)},
                {4, static_cast<int>(address >> 8 & 0xFF)}, {5, static_cast<int>(address & 0xFF)}, {6, kFirmwareCode},
                {8, static_cast<int>(sectors)}, {12, static_cast<int>(total >> 8)}, {13, static_cast<int>(total & 0xFF)}});
}

// Only the low 16 bits of the address reach bytes 4..5, so JumpTo(0x10200) sends the same block as
// JumpTo(0x200).
Cdb JumpTo(uint32_t address) {
  return Block({{0, 0xFF}, {1, 0xFF}, {4, static_cast<int>(address >> 8 & 0xFF)}, {5, static_cast<int>(address & 0xFF)}});
}

class BootLoader : public RawIce {
 protected:
  // Chip code 7 is started in boot mode, so only the boot loader answers.
  void SetUp() override { Make(7, true); }

  // Writes `file` as the ICE's firmware, one sector per transfer, last sector
  // first; `total` defaults to the file's own sectors.
  void Upload(const std::vector<uint8_t>& file, uint32_t total = 0) {
    // Sectors round up: a 1216-byte file gives (1216 + 511) / 512 = 3.
    const uint32_t sectors = static_cast<uint32_t>((file.size() + 511) / 512);
    if (total == 0) total = sectors;
    // s-- > 0 runs s from total - 1 down to 0, so the highest address goes first; sectors at or
    // past the file's own count, as when total is 4 for a 3-sector file, go out as zeros.
    for (uint32_t s = total; s-- > 0;) {
      std::vector<uint8_t> sector(512, 0);
      // The last sector copies only what remains, 1216 - 1024 = 192 bytes for the 1216-byte file,
      // and keeps zeros after it.
      if (s < sectors) std::memcpy(sector.data(), file.data() + s * 512, std::min<std::size_t>(512, file.size() - s * 512));
      // An ASSERT here returns from Upload only; the calling test goes on.
      ASSERT_EQ(SendOut(FirmwareWrite(s * 512, 1, total), &sector).scsiStatus, 0) << "sector " << s;
    }
  }

  // The 0xEE fill shows a read that moved nothing; the tests expect 0 while in boot mode and 1
  // once the firmware runs.
  uint8_t DeviceKind() {
    std::vector<uint8_t> kind(1, 0xEE);
    EXPECT_EQ(SendIn(Block({{0, 0xF0}, {1, 0x01}}), &kind).scsiStatus, 0);
    return kind[0];
  }
};

TEST_F(BootLoader, RefusesWhatItsBootLoaderDoesNotAnswer) {
  const std::vector<uint8_t> none;
  const std::vector<uint8_t> sector(512);
  Cdb unsignedRead = Block({{0, 0xFF}, {1, 0x28}, {6, kStorageCode}, {8, 1}});
  // Clearing bytes 14..15 removes the 47 50 signature that Block sets.
  unsignedRead[14] = unsignedRead[15] = 0;
  Cdb unsignedJump = JumpTo(0);  // a raw script block written without the signature
  unsignedJump[14] = unsignedJump[15] = 0;
  // The first FD commands are refused as unknown opcodes. A missing signature, or a sector count
  // that disagrees with the data sent, is an invalid field. A data phase going the wrong way or of
  // the wrong size is a mismatch. A jump before any firmware is a sequence error.
  const std::vector<Refusal> cases = {
      {"target status", Block({{0, 0xFD}, {1, 0x03}, {7, 1}}), kIn, std::vector<uint8_t>(2),
       simice::sense::kInvalidOpcode},
      {"control", Block({{0, 0xFD}, {1, 0x00}, {7, 6}}), kOut, none, simice::sense::kInvalidOpcode},
      {"breakpoint", Block({{0, 0xFD}, {1, 0x01}, {7, 2}, {8, 1}}), kOut, none, simice::sense::kInvalidOpcode},
      {"byte read", Block({{0, 0xFD}, {1, 0x04}, {6, 0x13}, {8, 1}, {9, 1}}), kIn, std::vector<uint8_t>(1),
       simice::sense::kInvalidOpcode},
      {"erase", Block({{0, 0xFD}, {1, 0x20}, {6, 5}}), kOut, none, simice::sense::kInvalidOpcode},
      {"target sector read", Block({{0, 0xFD}, {1, 0x28}, {6, 5}, {8, 1}}), kIn, sector,
       simice::sense::kInvalidOpcode},
      {"storage read without signature", unsignedRead, kIn, sector, simice::sense::kInvalidField},
      {"raw jump without signature", unsignedJump, kOut, none, simice::sense::kInvalidField},
      {"device kind as data out", Block({{0, 0xF0}, {1, 0x01}}), kOut, std::vector<uint8_t>(1),
       simice::sense::kDataPhaseMismatch},
      {"storage read of 17 sectors", Block({{0, 0xFF}, {1, 0x28}, {6, kStorageCode}, {8, 17}}), kIn,
       std::vector<uint8_t>(17 * 512), simice::sense::kDataPhaseMismatch},
      {"firmware write as data in", FirmwareWrite(0, 1, 1), kIn, sector, simice::sense::kDataPhaseMismatch},
      {"register value of two bytes", Block({{0, 0xFD}, {1, 0x2A}, {5, 0x10}}), kOut, std::vector<uint8_t>(2),
       simice::sense::kDataPhaseMismatch},
      {"jump with data", JumpTo(0), kOut, sector, simice::sense::kDataPhaseMismatch},
      {"reset with data", Block({{0, 0xFD}, {1, 0xFF}}), kIn, sector, simice::sense::kDataPhaseMismatch},
      {"storage write counting two sectors for one",
       Block({{0, 0xFF}, {1, 0x2A}, {6, kStorageCode}, {8, 2}, {13, 2}}), kOut, sector, simice::sense::kInvalidField},
      {"storage read counting one sector for two", Block({{0, 0xFF}, {1, 0x28}, {6, kStorageCode}, {8, 1}}), kIn,
       std::vector<uint8_t>(1024), simice::sense::kInvalidField},
      {"firmware write with byte 7 set", Block({{0, 0xFD}, {1, 0x2A}, {6, kFirmwareCode}, {7, 1}, {8, 1}, {13, 1}}),
       kOut, sector, simice::sense::kInvalidField},
      {"firmware write with the storage code", Block({{0, 0xFD}, {1, 0x2A}, {6, kStorageCode}, {8, 1}, {13, 1}}),
       kOut, sector, simice::sense::kInvalidField},
      {"firmware write of a file of no sectors", FirmwareWrite(0, 1, 0), kOut, sector, simice::sense::kInvalidField},
      {"storage read with the firmware code", Block({{0, 0xFF}, {1, 0x28}, {6, kFirmwareCode}, {8, 1}}), kIn, sector,
       simice::sense::kInvalidField},
      {"storage write with the chip-type code 0x10", Block({{0, 0xFF}, {1, 0x2A}, {6, 0x10}, {8, 1}, {13, 1}}), kOut,
       sector, simice::sense::kInvalidField},
      {"firmware write past the file's total", FirmwareWrite(2 * 512, 1, 2), kOut, sector,
       simice::sense::kAddressOutOfRange},
      {"firmware write not on a sector boundary", FirmwareWrite(0x100, 1, 2), kOut, sector,
       simice::sense::kAddressOutOfRange},
      {"jump with nothing written", JumpTo(0), kOut, none, simice::sense::kSequenceError},
  };
  ExpectRefused(cases);
  // None of the refused commands left boot mode: the device kind still reads 0.
  EXPECT_EQ(DeviceKind(), 0);
}

TEST_F(BootLoader, StorageSectorsReadBackUnderTheAddressesTheyWereWrittenAt) {
  std::vector<uint8_t> sectors(1024);
  // i / 3 makes the two sectors differ: the first starts 0 0 0 1, the second with 512 / 3 = 170.
  for (std::size_t i = 0; i < sectors.size(); ++i) sectors[i] = static_cast<uint8_t>(i / 3);
  // Byte 5 = 0x10 puts the write at storage address 0x10; bytes 8 and 13 both give two sectors,
  // matching the 1024 bytes sent.
  ASSERT_EQ(SendOut(Block({{0, 0xFF}, {1, 0x2A}, {5, 0x10}, {6, kStorageCode}, {8, 2}, {13, 2}}), &sectors).scsiStatus,
            0);
  std::vector<uint8_t> back(1024);
  ASSERT_EQ(SendIn(Block({{0, 0xFF}, {1, 0x28}, {5, 0x10}, {6, kStorageCode}, {8, 2}}), &back).scsiStatus, 0);
  EXPECT_EQ(back, sectors);
  std::vector<uint8_t> unwritten(512);
  // Byte 4 = 0x10 names address 0x1000, never written, which reads back as 0xFF in every byte.
  ASSERT_EQ(SendIn(Block({{0, 0xFF}, {1, 0x28}, {4, 0x10}, {6, kStorageCode}, {8, 1}}), &unwritten).scsiStatus, 0);
  EXPECT_EQ(unwritten, std::vector<uint8_t>(512, 0xFF));
}

TEST_F(BootLoader, OnlyACompleteValidFirmwareJumpedToAtItsAddressLeavesBootMode) {
  // The built file is 16 bytes longer than its 1200-byte payload.
  const std::vector<uint8_t> valid = simice::firmware::BuildFirmware(simice::firmware::ShippedPayload(1200));
  ASSERT_EQ(valid.size(), 1216u);  // three sectors
  std::vector<uint8_t> corrupt = valid;
  // Byte 700 lies in the second sector, so the file keeps its length but fails its payload check.
  corrupt[700] ^= 0x01;
  std::vector<uint8_t> truncated(valid.begin(), valid.begin() + 1000);  // two sectors, header says three
  std::vector<uint8_t> badMagic = valid;
  badMagic[0] = 'X';
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    uint32_t total;
  };
  const Case refused[] = {
      {"payload checksum differs", corrupt, 0},
      {"file shorter than its header says", truncated, 0},
      {"no firmware header", badMagic, 0},
      {"a sector more than the file needs", valid, 4},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    // Each refused upload leaves the jump with a sequence error, and the restart after it still
    // comes up in boot mode.
    Upload(c.file, c.total);
    const ScsiOutcome jump = SendOut(JumpTo(0));
    EXPECT_EQ(jump.scsiStatus, 0x02);
    EXPECT_EQ(SenseOf(jump), simice::sense::kSequenceError);
    Reenumerate();
    EXPECT_TRUE(ice_->InBootMode());
    EXPECT_EQ(DeviceKind(), 0);
  }

  // A file missing one sector is not complete; the refused jump drops it, so
  // a file of another size may follow.
  std::vector<uint8_t> sector(512, 0);
  // Sector 1 of a 3-sector file opens an upload; while that file is incomplete, a write naming a
  // 5-sector total is refused.
  ASSERT_EQ(SendOut(FirmwareWrite(512, 1, 3), &sector).scsiStatus, 0);
  EXPECT_EQ(SenseOf(SendOut(FirmwareWrite(0, 1, 5), &sector)), simice::sense::kInvalidField);
  // This refused jump is what discards the partial file, so the same 5-sector write then succeeds.
  EXPECT_EQ(SenseOf(SendOut(JumpTo(0))), simice::sense::kSequenceError);
  ASSERT_EQ(SendOut(FirmwareWrite(0, 1, 5), &sector).scsiStatus, 0);
  std::vector<uint8_t> rest(4 * 512, 0);
  // Sectors 1..4 go in one 4-sector transfer, completing the 5-sector file of zeros.
  ASSERT_EQ(SendOut(FirmwareWrite(512, 4, 5), &rest).scsiStatus, 0);

  // A complete file may be followed by another one of another size.
  Upload(valid);
  // The jump must name 0, the address the file was written at; 0x200 is refused.
  EXPECT_EQ(SenseOf(SendOut(JumpTo(0x200))), simice::sense::kAddressOutOfRange);
  ASSERT_EQ(SendOut(JumpTo(0)).scsiStatus, 0);
  EXPECT_TRUE(ice_->InBootMode());  // until the ICE re-enumerates
  Reenumerate();
  EXPECT_FALSE(ice_->InBootMode());
  EXPECT_EQ(DeviceKind(), 1);
  EXPECT_EQ(ice_->InstalledFirmware(), valid);
}

TEST_F(BootLoader, EntryCodesAndResetsAreAcknowledgedWithoutLeavingBootMode) {
  // FF FF with byte 6 = 4 is acknowledged and only recorded as the entry code.
  EXPECT_EQ(SendOut(Block({{0, 0xFF}, {1, 0xFF}, {6, 4}})).scsiStatus, 0);
  EXPECT_EQ(ice_->LastEntryCode(), 4);
  // FD FF and FD FE both come back with good status and no data.
  EXPECT_EQ(SendIn(Block({{0, 0xFD}, {1, 0xFF}})).scsiStatus, 0);
  EXPECT_EQ(SendIn(Block({{0, 0xFD}, {1, 0xFE}})).scsiStatus, 0);
  std::vector<uint8_t> value = {0x12, 0x34, 0x56, 0x78};
  // Bytes 4..5 name register 0x1004, and the four data bytes are stored big-endian: 12 34 56 78
  // gives 0x12345678.
  EXPECT_EQ(SendOut(Block({{0, 0xFD}, {1, 0x2A}, {4, 0x10}, {5, 0x04}}), &value).scsiStatus, 0);
  EXPECT_EQ(ice_->BootRegisters().at(0x1004), 0x12345678u);
  // No firmware was uploaded, so the restart comes up in boot mode again.
  Reenumerate();
  EXPECT_TRUE(ice_->InBootMode());
}

}  // namespace
}  // namespace simice_test
