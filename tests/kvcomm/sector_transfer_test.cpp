// Sector writes and reads: chunking, payload counts, fills, address units,
// the read-ahead window and what reaches the caller and the memory cache.
#include "LinkFixture.h"

namespace kvcomm::test {
namespace {

using kvusb::kDirectionIn;
using kvusb::kDirectionOut;

// Expected view of one command: the opcode, the block address in CDB bytes 2 to 5, the payload
// count in bytes 7 and 8, and the sectors in its data phase.
struct Transfer {
  uint8_t opcode;
  uint32_t blockAddress;
  uint16_t payload;
  uint32_t sectors;
};

struct WriteCase {
  const char* name;
  int32_t mode;
  uint32_t address;
  uint32_t length;
  std::vector<Transfer> transfers;
};

std::vector<uint8_t> Pattern(uint32_t length) {
  std::vector<uint8_t> data(length);
  // Byte i is the low 8 bits of i * 7 + 3, so misplaced bytes show up.
  for (uint32_t i = 0; i < length; ++i) data[i] = static_cast<uint8_t>(i * 7 + 3);
  return data;
}

TEST_F(LinkTest, WritesAreCutIntoEightSectorTransfersWithFilledTails) {
  // At most 8 sectors (4096 bytes) go per transfer. Modes 5 and 3 use byte addresses, so the
  // second transfer starts at 0x1000. Modes 0 and 6 use sector numbers, so it starts at 8. Mode 5
  // uses opcode 0xFD and the others 0xFF.
  const std::vector<WriteCase> cases = {
      {"700 bytes", 5, 0x0000, 700, {{0xFD, 0x0000, 700, 2}}},
      {"one byte", 5, 0x0010, 1, {{0xFD, 0x0010, 1, 1}}},
      {"exactly 8 sectors", 5, 0, 4096, {{0xFD, 0x0000, 4096, 8}}},
      {"5000 bytes mode 5", 5, 0x0000, 5000, {{0xFD, 0x0000, 4096, 8}, {0xFD, 0x1000, 904, 2}}},
      {"5000 bytes mode 3", 3, 0x0000, 5000, {{0xFF, 0x0000, 4096, 8}, {0xFF, 0x1000, 904, 2}}},
      {"5000 bytes mode 0", 0, 0x0000, 5000, {{0xFF, 0x0000, 4096, 8}, {0xFF, 0x0008, 904, 2}}},
      {"5000 bytes mode 6", 6, 0x0000, 5000, {{0xFF, 0x0000, 4096, 8}, {0xFF, 0x0008, 904, 2}}},
      {"space and bank bits dropped", 5, 0xFF021234, 512, {{0xFD, 0x1234, 512, 1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dev_.commands.clear();
    link_->SetTransferMode(c.mode);
    link_->SetMemoryType(kMemoryCode);
    const std::vector<uint8_t> data = Pattern(c.length);
    ASSERT_EQ(link_->WriteSectors(c.address, data.data(), c.length), kvusb::kResultOk);
    ASSERT_EQ(Commands().size(), c.transfers.size());
    // Offset in data of the first payload byte of the next transfer.
    uint32_t done = 0;
    for (std::size_t t = 0; t < c.transfers.size(); ++t) {
      const Transfer& want = c.transfers[t];
      const RecordedCommand& sent = Commands()[t];
      const uint32_t a = want.blockAddress;
      // Byte 6 is 5 for code memory in every case.
      EXPECT_EQ(sent.cdb, ExpectedCdb({{0, want.opcode}, {1, 0x2A}, {2, uint8_t(a >> 24)}, {3, uint8_t(a >> 16)},
                                       {4, uint8_t(a >> 8)}, {5, uint8_t(a)}, {6, 5},
                                       {7, uint8_t(want.payload >> 8)}, {8, uint8_t(want.payload)}}));
      EXPECT_EQ(sent.direction, kDirectionOut);
      EXPECT_EQ(sent.length, want.sectors * 512);
      EXPECT_EQ(sent.timeoutSeconds, 2u);
      EXPECT_EQ(sent.attempts, 3);
      ASSERT_EQ(sent.dataOut.size(), want.sectors * 512);
      for (uint32_t i = 0; i < sent.dataOut.size(); ++i) {
        // Bytes past the payload fill the last sector with 0xFF.
        const uint8_t expected = i < want.payload ? data[done + i] : 0xFF;
        ASSERT_EQ(sent.dataOut[i], expected) << "transfer " << t << " byte " << i;
      }
      done += want.payload;
    }
  }
}

TEST_F(LinkTest, SevenHundredByteWriteSendsTwoSectorsCount02BC) {
  const std::vector<uint8_t> data(700, 0x11);
  ASSERT_EQ(link_->WriteSectors(0, data.data(), 700), kvusb::kResultOk);
  ASSERT_EQ(Commands().size(), 1u);
  // 700 = 0x02BC, sent as a two-sector transfer: 1024 - 700 = 324 filler bytes.
  EXPECT_EQ(Commands()[0].cdb[7], 0x02);
  EXPECT_EQ(Commands()[0].cdb[8], 0xBC);
  EXPECT_EQ(std::count(Commands()[0].dataOut.begin() + 700, Commands()[0].dataOut.end(), 0xFF), 324);
}

TEST_F(LinkTest, WriteOfNothingFailsWithoutACommandAndAFailedTransferStops) {
  uint8_t byte = 0;
  // A zero length fails with kResultOsFailure before any command.
  EXPECT_EQ(link_->WriteSectors(0, &byte, 0), kvusb::kResultOsFailure);
  EXPECT_TRUE(Commands().empty());

  Answer(0xFD, 0x2A, kvusb::kResultOk);
  Answer(0xFD, 0x2A, kvusb::kResultCheckCondition);
  const std::vector<uint8_t> data(20000, 0x22);
  // 20000 bytes would need five transfers; the failure of the second returns its result and sends
  // no third.
  EXPECT_EQ(link_->WriteSectors(0, data.data(), 20000), kvusb::kResultCheckCondition);
  EXPECT_EQ(Commands().size(), 2u);
}

TEST_F(LinkTest, PlainReadTransfersWholeSectorsAndDeliversTheRequestedBytes) {
  link_->SetMemoryType(kMemoryXdata);
  profile_.downloadOptions = 0x700;  // no read-ahead
  uint8_t out[256 + 4];
  std::fill(std::begin(out), std::end(out), 0xEE);
  SectorFetch fetched;
  ASSERT_EQ(link_->ReadSectors(0x01000F80, out, 256, &fetched), kvusb::kResultOk);
  ASSERT_EQ(Commands().size(), 1u);
  // 0x01000F80 puts 0x0F, 0x80 in bytes 4 and 5. Byte 6 is 0x13 for this xdata read. The count is
  // 256 (0x0100), but the data phase is a whole 512-byte sector.
  EXPECT_EQ(Commands()[0].cdb, ExpectedCdb({{0, 0xFD}, {1, 0x28}, {4, 0x0F}, {5, 0x80}, {6, 0x13}, {7, 0x01}, {8, 0x00}}));
  EXPECT_EQ(Commands()[0].direction, kDirectionIn);
  EXPECT_EQ(Commands()[0].length, 512u);
  EXPECT_EQ(Commands()[0].timeoutSeconds, 2u);
  // The fake fills the data from the block address, so byte i reads 0x80 + i.
  for (uint32_t i = 0; i < 256; ++i) ASSERT_EQ(out[i], uint8_t(0x80 + i)) << i;
  for (uint32_t i = 256; i < sizeof out; ++i) EXPECT_EQ(out[i], 0xEE);
  // What was fetched goes up with its full address: exactly the request.
  EXPECT_EQ(fetched.address, 0x01000F80u);
  EXPECT_EQ(fetched.span, 256u);
  EXPECT_TRUE(fetched.Complete());
  EXPECT_EQ(fetched.bytes, std::vector<uint8_t>(out, out + 256));
}

struct WindowCase {
  uint32_t options;
  int32_t memoryType;
  uint32_t address;
  uint32_t length;
  // Sectors in the single read command that covers the window.
  uint32_t sectors;  // of the one transfer
};

// The window is fetched in one transfer and handed up whole; the caller's
// buffer gets the requested bytes and not one more.
TEST_F(LinkTest, ReadAheadFetchesOneWholeWindowAndHandsItUp) {
  // Option 0x2 enables read-ahead for xdata, and 0x4 or 0x6 for code. The window is the smallest
  // of 2048, 4096, 8192 and 16384 bytes that is larger than the length: 2047 gives 4 sectors, 2048
  // gives 8, 8192 gives 32.
  const std::vector<WindowCase> cases = {
      {0x2, kMemoryXdata, 0x01000040, 1, 4},    {0x2, kMemoryXdata, 0x01000040, 256, 4},
      {0x2, kMemoryXdata, 0x01000040, 2047, 4}, {0x2, kMemoryXdata, 0x01000040, 2048, 8},
      {0x2, kMemoryXdata, 0x01000040, 4095, 8}, {0x2, kMemoryXdata, 0x01000040, 4096, 16},
      {0x2, kMemoryXdata, 0x01000040, 8191, 16}, {0x2, kMemoryXdata, 0x01000040, 8192, 32},
      {0x4, kMemoryCode, 0xFF000040, 16, 4},    {0x4, kMemoryCode, 0xFF000040, 3000, 8},
      {0x6, kMemoryCode, 0xFF000040, 100, 4},   {0x4, kMemoryCode, 0xFF000123, 32, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "options " << c.options << " type " << c.memoryType << " address "
                                      << std::hex << c.address << " length " << std::dec << c.length);
    dev_.commands.clear();
    link_->SetMemoryType(c.memoryType);
    profile_.downloadOptions = c.options;
    std::vector<uint8_t> out(c.length + 8, 0xEE);
    SectorFetch fetched;
    ASSERT_EQ(link_->ReadSectors(c.address, out.data(), c.length, &fetched), kvusb::kResultOk);
    ASSERT_EQ(Commands().size(), 1u);
    // A 32-sector window is 16384 bytes, which still fits the 16-bit count.
    const uint16_t window = static_cast<uint16_t>(c.sectors * 512);
    EXPECT_EQ(Commands()[0].Count(), window);
    EXPECT_EQ(Commands()[0].length, window);
    EXPECT_EQ(fetched.address, c.address);
    EXPECT_EQ(fetched.span, window);
    ASSERT_EQ(fetched.bytes.size(), window);
    const uint8_t first = static_cast<uint8_t>(c.address);
    for (uint32_t i = 0; i < window; ++i) ASSERT_EQ(fetched.bytes[i], uint8_t(first + i)) << i;
    for (uint32_t i = 0; i < c.length; ++i) ASSERT_EQ(out[i], uint8_t(first + i)) << i;
    for (uint32_t i = c.length; i < out.size(); ++i) ASSERT_EQ(out[i], 0xEE) << i;
  }
}

// With only the code bit set, an xdata read of 16 sends a count of 16 in one sector, with no
// window.
TEST_F(LinkTest, ReadAheadOnlyForTheSwitchedMemory) {
  link_->SetMemoryType(kMemoryXdata);
  profile_.downloadOptions = 0x4;  // cache code only
  uint8_t out[16];
  ASSERT_EQ(link_->ReadSectors(0x01000000, out, 16), kvusb::kResultOk);
  EXPECT_EQ(Commands()[0].Count(), 16);
  EXPECT_EQ(Commands()[0].length, 512u);
}

struct MultiCase {
  const char* name;
  int32_t mode;
  bool withFetch;
  uint32_t secondBlockAddress;
};

// Longer reads take several transfers; every received byte must land at its
// offset, whether or not the caller asks for what was fetched.
TEST_F(LinkTest, MultiTransferReadDeliversEveryTransfer) {
  // Reads go 2048 bytes per transfer, unlike the 4096 of writes, so 3000 bytes take 2048 and then
  // 952, the second in two sectors. Only mode 0 gives sector number 4 for the second transfer;
  // modes 5, 6 and 3 give byte address 0x0800.
  const std::vector<MultiCase> cases = {
      {"mode 5", 5, false, 0x0800}, {"mode 6 fetched", 6, true, 0x0800},
      {"mode 3", 3, false, 0x0800}, {"mode 0 fetched", 0, true, 0x0004},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dev_.commands.clear();
    link_->SetTransferMode(c.mode);
    link_->SetMemoryType(kMemoryXdata);
    profile_.downloadOptions = 0x700;
    // The fake fills each data phase from its block address: in sector-number
    // modes the second transfer's bytes start again at 0x04.
    std::vector<uint8_t> out(3000 + 8, 0xEE);
    SectorFetch fetched;
    ASSERT_EQ(link_->ReadSectors(0x01000000, out.data(), 3000, c.withFetch ? &fetched : nullptr), kvusb::kResultOk);
    ASSERT_EQ(Commands().size(), 2u);
    EXPECT_EQ(Commands()[0].Count(), 2048);
    EXPECT_EQ(Commands()[0].length, 2048u);
    EXPECT_EQ(Commands()[1].Address(), c.secondBlockAddress);
    EXPECT_EQ(Commands()[1].Count(), 952);
    EXPECT_EQ(Commands()[1].length, 1024u);
    for (uint32_t i = 0; i < 2048; ++i) ASSERT_EQ(out[i], uint8_t(i)) << i;
    for (uint32_t i = 0; i < 952; ++i) ASSERT_EQ(out[2048 + i], uint8_t(c.secondBlockAddress + i)) << i;
    for (uint32_t i = 3000; i < out.size(); ++i) ASSERT_EQ(out[i], 0xEE) << i;
    if (c.withFetch) {
      // With several transfers the fetched span is the request itself, not a window.
      EXPECT_EQ(fetched.span, 3000u);
      EXPECT_EQ(fetched.bytes, std::vector<uint8_t>(out.begin(), out.begin() + 3000));
    }
  }
}

TEST_F(LinkTest, SfrReadsGoStraightToTheCaller) {
  link_->SetMemoryType(kMemorySfr);
  uint8_t out[4] = {};
  ASSERT_EQ(link_->ReadSectors(0xF0000090, out, 4), kvusb::kResultOk);
  // SFR reads carry 4 in byte 6, and the bytes start at the address's low byte, 0x90.
  EXPECT_EQ(Commands()[0].cdb[6], 4);
  EXPECT_EQ(out[0], 0x90);
  EXPECT_EQ(out[3], 0x93);
}

struct FailedReadCase {
  const char* name;
  uint32_t options;
  uint32_t length;
  std::size_t failingTransfer;  // 0-based
  // Bytes the fetch was meant to cover.
  uint32_t span;
  // Bytes actually received before the failing transfer.
  uint32_t received;
};

// A failed transfer ends the read with its result: the caller's buffer is
// untouched, and what goes up is the range the read was fetching with only
// the bytes of the transfers before the failure, so the caller can tell
// which part of the range it does not have.
TEST_F(LinkTest, FailedReadHandsUpOnlyTheTransfersBeforeTheFailure) {
  // A failed read-ahead still reports its 2048-byte window as the span, with nothing received.
  // With no read-ahead, a failure on the second transfer keeps the 2048 bytes of the first.
  const std::vector<FailedReadCase> cases = {
      {"read-ahead window", 0x2, 16, 0, 2048, 0},
      {"first of two", 0x700, 3000, 0, 3000, 0},
      {"second of two", 0x700, 3000, 1, 3000, 2048},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dev_.commands.clear();
    dev_.answers.clear();
    link_->SetMemoryType(kMemoryXdata);
    profile_.downloadOptions = c.options;
    for (std::size_t t = 0; t < c.failingTransfer; ++t) Answer(0xFD, 0x28, kvusb::kResultOk, std::vector<uint8_t>(2048, 0x11));
    Answer(0xFD, 0x28, kvusb::kResultOsFailure);
    std::vector<uint8_t> out(c.length, 0xEE);
    SectorFetch fetched;
    EXPECT_EQ(link_->ReadSectors(0x01000100, out.data(), c.length, &fetched), kvusb::kResultOsFailure);
    EXPECT_EQ(Commands().size(), c.failingTransfer + 1);
    // The caller's buffer is filled only after every transfer succeeds.
    EXPECT_EQ(out, std::vector<uint8_t>(c.length, 0xEE));
    EXPECT_EQ(fetched.address, 0x01000100u);
    EXPECT_EQ(fetched.span, c.span);
    EXPECT_FALSE(fetched.Complete());
    EXPECT_EQ(fetched.bytes, std::vector<uint8_t>(c.received, 0x11));
  }

  uint8_t none[1];
  // A zero-length read fails with kResultInvalidArgument, unlike a zero-length write, which gives
  // kResultOsFailure.
  EXPECT_EQ(link_->ReadSectors(0x01000100, none, 0), kvusb::kResultInvalidArgument);
}

}  // namespace
}  // namespace kvcomm::test
