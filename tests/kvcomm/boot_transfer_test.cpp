// Boot-loader transfers: register lists, raw blocks, code files (with the
// deferred first sector and read-back), block reads and reads to a file.
#include <cstdio>
#include <fstream>
#include <iterator>

#include "LinkFixture.h"

namespace kvcomm::test {
namespace {

using kvusb::kDirectionIn;
using kvusb::kDirectionOut;

class BootTransferTest : public LinkTest {
 protected:
  void SetUp() override {
    LinkTest::SetUp();
    // Write commands carry this lookup's result in byte 6, so chip kind 5 shows up as 0x45 and
    // kind 1 as 0x41.
    link_->SetChipTypeLookup([](int32_t index) { return 0x40 + index; });
    dir_ = ::testing::TempDir();
    // The read-back test looks for its dump at this path, in the test's temporary folder.
    link_->SetCompareDumpPath(dir_ + "kvcomm_compare_dump.bin");
  }
  std::string WriteFile(const char* name, const std::vector<uint8_t>& bytes) {
    // Truncating means a reused name such as "code.bin" holds only the latest bytes; the full path
    // is returned for use as the step's codeFile.
    const std::string path = dir_ + name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  static std::vector<uint8_t> ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // The pattern differs between sectors, so a sector sent from the wrong offset is caught. For
  // example, byte 1 is 13, and byte 256 is 0x01, because 256 * 13 = 0xD00 has a low byte of 0 and
  // 256 >> 8 is 1.
  static std::vector<uint8_t> FileBytes(uint32_t size) {
    std::vector<uint8_t> bytes(size);
    for (uint32_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>((i * 13) ^ (i >> 8));
    return bytes;
  }
  // Pads to whole 512-byte sectors with zeros past the end of the file. For a 1300-byte file,
  // offset 512 and 2 sectors give 788 file bytes followed by 236 zeros, which is what a write of
  // the file's last two sectors carries.
  static std::vector<uint8_t> SectorsOf(const std::vector<uint8_t>& file, uint32_t offset, uint32_t sectors) {
    std::vector<uint8_t> out(sectors * 512, 0x00);
    for (uint32_t i = 0; i < out.size() && offset + i < file.size(); ++i) out[i] = file[offset + i];
    return out;
  }

  std::string dir_;
};

// Bytes 2–5 hold the address, big-endian, byte 6 the chip code, byte 8 the sector count, and bytes
// 10–13 the file's total sector count, big-endian. Bytes 7 and 9 stay zero, and the signature
// comes from ExpectedCdb.
std::vector<uint8_t> BootCdb(uint8_t op, uint8_t sub, uint32_t address, uint8_t chipCode, uint8_t sectors,
                             uint32_t total) {
  return ExpectedCdb({{0, op}, {1, sub}, {2, uint8_t(address >> 24)}, {3, uint8_t(address >> 16)},
                      {4, uint8_t(address >> 8)}, {5, uint8_t(address)}, {6, chipCode}, {8, sectors},
                      {10, uint8_t(total >> 24)}, {11, uint8_t(total >> 16)}, {12, uint8_t(total >> 8)},
                      {13, uint8_t(total)}});
}

// Each address/value pair becomes one 0xFD/0x2A write, with the address in bytes 2–5 and the value
// sent big-endian as four data bytes.
TEST_F(BootTransferTest, RegisterListSendsOneFourByteWritePerPair) {
  BootTransferStep step;
  step.registerCount = 2;
  step.registerAddresses = {0x00001000, 0x12345678};
  step.registerValues = {0xDEADBEEF, 0x00000001};
  ASSERT_EQ(link_->WriteRegisterList(step), kvusb::kResultOk);
  ASSERT_EQ(Commands().size(), 2u);
  EXPECT_EQ(Commands()[0].cdb, ExpectedCdb({{0, 0xFD}, {1, 0x2A}, {4, 0x10}}));
  EXPECT_EQ(Commands()[0].dataOut, (std::vector<uint8_t>{0xDE, 0xAD, 0xBE, 0xEF}));
  EXPECT_EQ(Commands()[1].cdb, ExpectedCdb({{0, 0xFD}, {1, 0x2A}, {2, 0x12}, {3, 0x34}, {4, 0x56}, {5, 0x78}}));
  EXPECT_EQ(Commands()[1].dataOut, (std::vector<uint8_t>{0, 0, 0, 1}));
  for (const auto& c : Commands()) {
    EXPECT_EQ(c.timeoutSeconds, 10u);
    EXPECT_EQ(c.direction, kDirectionOut);
  }

  dev_.commands.clear();
  // A single queued answer repeats, so every write would fail; one recorded command shows the list
  // stops at the first failure and returns its result.
  Answer(0xFD, 0x2A, kvusb::kResultCheckCondition);
  EXPECT_EQ(link_->WriteRegisterList(step), kvusb::kResultCheckCondition);
  EXPECT_EQ(Commands().size(), 1u);
}

// A count of up to 100 is accepted when both arrays hold that many entries. A count above 100, or
// above either array's size, is refused before any command goes out.
TEST_F(BootTransferTest, RegisterListRefusesACountItsArraysCannotBack) {
  struct CountCase {
    const char* name;
    uint32_t count;
    std::size_t addresses;
    std::size_t values;
    kvusb::KVResult result;
    std::size_t sent;
  };
  const std::vector<CountCase> cases = {
      {"full record", 100, 100, 100, kvusb::kResultOk, 100},
      {"fewer than held", 3, 100, 100, kvusb::kResultOk, 3},
      {"beyond the record", 101, 101, 101, kvusb::kResultInvalidArgument, 0},
      {"beyond the values", 3, 3, 2, kvusb::kResultInvalidArgument, 0},
      {"beyond the addresses", 2, 1, 2, kvusb::kResultInvalidArgument, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dev_.commands.clear();
    BootTransferStep step;
    step.registerCount = c.count;
    step.registerAddresses.assign(c.addresses, 0x4000);
    step.registerValues.assign(c.values, 0x1);
    EXPECT_EQ(link_->WriteRegisterList(step), c.result);
    EXPECT_EQ(Commands().size(), c.sent);
  }
}

TEST_F(BootTransferTest, RawCommandTextIsSentAsWritten) {
  struct RawCase {
    const char* text;
    std::vector<uint8_t> cdb;
  };
  // Bytes may be separated by spaces, '-' or ':'. Short text is padded with zeros to 16 bytes and
  // anything past 16 bytes is ignored. These blocks are taken exactly as written, so no signature
  // is added, and "1" gives all zeros.
  const std::vector<RawCase> cases = {
      {"FF 2A 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D",
       {0xFF, 0x2A, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D}},
      {"fd-00:07", {0xFD, 0x00, 0x07, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"AB CD EF 01 23 45 67 89 AB CD EF 01 23 45 67 89 FF FF",
       {0xAB, 0xCD, 0xEF, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0x01, 0x23, 0x45, 0x67, 0x89}},
      {"1", std::vector<uint8_t>(16, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    dev_.commands.clear();
    BootTransferStep step;
    step.commandId = c.text;
    ASSERT_EQ(link_->SendRawCdb(step), kvusb::kResultOk);
    ASSERT_EQ(Commands().size(), 1u);
    EXPECT_EQ(Commands()[0].cdb, c.cdb);
    EXPECT_EQ(Commands()[0].direction, kDirectionOut);
    EXPECT_EQ(Commands()[0].length, 0u);
    EXPECT_EQ(Commands()[0].timeoutSeconds, 10u);
  }

  // A non-hex digit, a "0x" prefix or a leading space rejects the whole text, and nothing is sent.
  for (const char* bad : {"FG 00 00", "FF 2A 0G", "0x FF", "FF 2A zz", " FF 2A"}) {
    SCOPED_TRACE(bad);
    dev_.commands.clear();
    BootTransferStep step;
    step.commandId = bad;
    EXPECT_EQ(link_->SendRawCdb(step), kvusb::kResultInvalidArgument);
    EXPECT_TRUE(Commands().empty());
  }

  // With a code file named, the raw text is not sent, yet the call still reports success.
  dev_.commands.clear();
  BootTransferStep withFile;
  withFile.commandId = "FF FF";
  withFile.codeFile = "x.bin";
  EXPECT_EQ(link_->SendRawCdb(withFile), kvusb::kResultOk);
  EXPECT_TRUE(Commands().empty());
}

// 1300 bytes round up to 3 sectors. Sectors 1–2 go first, at byte address 0x200, and sector 0 goes
// last, with 3 as the total in every block. Afterwards the transfer mode reads 5, the step's
// chipTypeIndex, not the 0 set just before.
TEST_F(BootTransferTest, FirmwareFileWritesItsFirstSectorLast) {
  const std::vector<uint8_t> file = FileBytes(1300);
  BootTransferStep step;
  step.codeFile = WriteFile("fw1300.bin", file);
  step.chipTypeIndex = 5;
  step.address = 0;
  link_->SetTransferMode(0);
  ASSERT_EQ(link_->WriteCodeFile(step), kvusb::kResultOk);
  EXPECT_EQ(link_->GetTransferMode(), 5);
  ASSERT_EQ(Commands().size(), 2u);
  EXPECT_EQ(Commands()[0].cdb, BootCdb(0xFD, 0x2A, 0x200, 0x45, 2, 3));
  EXPECT_EQ(Commands()[0].dataOut, SectorsOf(file, 512, 2));
  EXPECT_EQ(Commands()[1].cdb, BootCdb(0xFD, 0x2A, 0x000, 0x45, 1, 3));
  EXPECT_EQ(Commands()[1].dataOut, SectorsOf(file, 0, 1));
  for (const auto& c : Commands()) {
    EXPECT_EQ(c.timeoutSeconds, 2u);
    EXPECT_EQ(c.direction, kDirectionOut);
  }
}

// One code-file case: the chip kind, file size and start address, then the expected (address,
// sectors) of each transfer in order and the opcode they use.
struct CodeFileCase {
  const char* name;
  int32_t kind;
  uint32_t size;
  uint32_t address;
  std::vector<std::pair<uint32_t, uint8_t>> transfers;  // address, sectors
  uint8_t opcode;
};

TEST_F(BootTransferTest, CodeFilesGoInRunsOfSixteenSectors) {
  // Worked traces. 20000 bytes are 40 sectors: kind 1 counts in sectors, so its runs of 16, 16 and
  // 8 start at 0x10, 0x20 and 0x30. 9000 bytes are 18 sectors: kind 3 counts in bytes, so its
  // second run starts at 16 * 512 = 0x2000. Kind 5 uses 0xFD and holds back sector 0. When the
  // file has only one sector, that sector is the whole transfer.
  const std::vector<CodeFileCase> cases = {
      {"small firmware", 5, 300, 0x100, {{0x100, 1}}, 0xFD},
      {"sector numbers", 1, 20000, 0x10, {{0x10, 16}, {0x20, 16}, {0x30, 8}}, 0xFF},
      {"byte addresses", 3, 9000, 0x0, {{0x0, 16}, {0x2000, 2}}, 0xFF},
      {"firmware, 17 sectors", 5, 8300, 0x0, {{0x200, 16}, {0x0, 1}}, 0xFD},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dev_.commands.clear();
    const std::vector<uint8_t> file = FileBytes(c.size);
    BootTransferStep step;
    step.codeFile = WriteFile("code.bin", file);
    step.chipTypeIndex = c.kind;
    step.address = c.address;
    ASSERT_EQ(link_->WriteCodeFile(step), kvusb::kResultOk);
    ASSERT_EQ(Commands().size(), c.transfers.size());
    // The expected total is the sector count rounded up, for example (8300 + 511) / 512 = 17.
    const uint32_t total = (c.size + 511) / 512;
    for (std::size_t t = 0; t < c.transfers.size(); ++t) {
      const auto [address, sectors] = c.transfers[t];
      EXPECT_EQ(Commands()[t].cdb, BootCdb(c.opcode, 0x2A, address, uint8_t(0x40 + c.kind), sectors, total));
      EXPECT_EQ(Commands()[t].length, sectors * 512u);
    }
  }
}

TEST_F(BootTransferTest, CodeFileArgumentsAndFileFailures) {
  BootTransferStep step;
  // An empty codeFile is refused as an argument error. A missing or empty file is an OS failure,
  // and none of these sends a command.
  EXPECT_EQ(link_->WriteCodeFile(step), kvusb::kResultInvalidArgument);
  step.codeFile = dir_ + "does_not_exist.bin";
  EXPECT_EQ(link_->WriteCodeFile(step), kvusb::kResultOsFailure);
  step.codeFile = WriteFile("empty.bin", {});
  EXPECT_EQ(link_->WriteCodeFile(step), kvusb::kResultOsFailure);
  EXPECT_TRUE(Commands().empty());

  // 9000 bytes of kind 1 make runs of 16 and 2 sectors. The failing answer stops the call after
  // the first run and its result is returned.
  step.codeFile = WriteFile("two.bin", FileBytes(9000));
  step.chipTypeIndex = 1;
  Answer(0xFF, 0x2A, kvusb::kResultOsFailure);
  EXPECT_EQ(link_->WriteCodeFile(step), kvusb::kResultOsFailure);
  EXPECT_EQ(Commands().size(), 1u);
}

// The read-back of the 2-sector pass is a 0xFF/0x28 read of 1024 bytes inbound at the same
// address. It comes between that pass and the deferred sector-0 write, so sector 0 is written only
// after the rest has matched.
TEST_F(BootTransferTest, ReadBackVerifiesThePassBeforeTheDeferredSector) {
  const std::vector<uint8_t> file = FileBytes(1300);
  BootTransferStep step;
  step.codeFile = WriteFile("fwv.bin", file);
  step.chipTypeIndex = 5;
  step.readBackVerify = true;
  Answer(0xFF, 0x28, kvusb::kResultOk, SectorsOf(file, 512, 2));
  ASSERT_EQ(link_->WriteCodeFile(step), kvusb::kResultOk);
  ASSERT_EQ(Commands().size(), 3u);
  EXPECT_EQ(Commands()[0].Address(), 0x200u);
  EXPECT_EQ(Commands()[1].cdb, BootCdb(0xFF, 0x28, 0x200, 0x43, 2, 0));
  EXPECT_EQ(Commands()[1].direction, kDirectionIn);
  EXPECT_EQ(Commands()[1].length, 1024u);
  EXPECT_EQ(Commands()[1].timeoutSeconds, 2u);
  EXPECT_EQ(Commands()[2].Address(), 0x000u);
}

// Sector-number kinds read back at the sector numbers they wrote, although
// the read unit of kind 6 alone would be bytes.
TEST_F(BootTransferTest, ReadBackWalksTheAddressesTheWriteUsed) {
  struct UnitCase {
    int32_t kind;
    uint32_t second;
  };
  // 9000 bytes go as 16 and then 2 sectors. Every write comes before either read, and the two
  // queued answers feed the two reads in order. The second read reuses the write's second address:
  // 0x10 for kinds 6 and 1, and 0x2000 for kind 3.
  for (const UnitCase c : {UnitCase{6, 0x10}, UnitCase{1, 0x10}, UnitCase{3, 0x2000}}) {
    SCOPED_TRACE(c.kind);
    dev_.commands.clear();
    dev_.answers.clear();
    const std::vector<uint8_t> file = FileBytes(9000);
    BootTransferStep step;
    step.codeFile = WriteFile("verify_units.bin", file);
    step.chipTypeIndex = c.kind;
    step.readBackVerify = true;
    Answer(0xFF, 0x28, kvusb::kResultOk, SectorsOf(file, 0, 16));
    Answer(0xFF, 0x28, kvusb::kResultOk, SectorsOf(file, 8192, 2));
    ASSERT_EQ(link_->WriteCodeFile(step), kvusb::kResultOk);
    ASSERT_EQ(Commands().size(), 4u);
    EXPECT_EQ(Commands()[1].Address(), c.second);
    EXPECT_EQ(Commands()[2].cdb, BootCdb(0xFF, 0x28, 0, 0x43, 16, 0));
    EXPECT_EQ(Commands()[3].cdb, BootCdb(0xFF, 0x28, c.second, 0x43, 2, 0));
  }
}

// Byte 100 of the read-back is flipped. The call fails before the deferred sector 0, and the dump
// holds the read-back cut to the file's length past sector 0 (1300 − 512 = 788 bytes), so the
// padding is dropped.
TEST_F(BootTransferTest, ReadBackDifferenceLeavesTheDumpAndStops) {
  const std::vector<uint8_t> file = FileBytes(1300);
  BootTransferStep step;
  step.codeFile = WriteFile("fwd.bin", file);
  step.chipTypeIndex = 5;
  step.readBackVerify = true;
  std::vector<uint8_t> readBack = SectorsOf(file, 512, 2);
  readBack[100] ^= 0xFF;
  Answer(0xFF, 0x28, kvusb::kResultOk, readBack);
  // The old dump is removed first so a file left by an earlier run cannot satisfy the check.
  std::remove((dir_ + "kvcomm_compare_dump.bin").c_str());
  EXPECT_EQ(link_->WriteCodeFile(step), kvusb::kResultReadBackDiffers);
  EXPECT_EQ(Commands().size(), 2u) << "the deferred first sector is not written";
  readBack.resize(1300 - 512);
  EXPECT_EQ(ReadWhole(dir_ + "kvcomm_compare_dump.bin"), readBack);

  // The mismatching answer still repeats, so the dump is needed again; an unopenable dump path
  // then turns the result into an OS failure.
  link_->SetCompareDumpPath(dir_ + "no_such_folder/dump.bin");
  EXPECT_EQ(link_->WriteCodeFile(step), kvusb::kResultOsFailure);
}

TEST_F(BootTransferTest, ReadBlockDeliversOnlyTheRequestedBytes) {
  // 700 bytes need 2 sectors, so 1024 bytes are asked for. The echo pattern starts at 0x400, whose
  // low byte is 0, so out[i] must equal i's low byte, and only the first 700 bytes may reach the
  // caller.
  link_->SetTransferMode(5);
  std::vector<uint8_t> out(700);  // exact size: the sector tail must not land here
  ASSERT_EQ(link_->ReadBlock(0x00000400, out.data(), 700), kvusb::kResultOk);
  ASSERT_EQ(Commands().size(), 1u);
  EXPECT_EQ(Commands()[0].cdb, BootCdb(0xFF, 0x28, 0x400, 0x43, 2, 0));
  EXPECT_EQ(Commands()[0].length, 1024u);
  for (uint32_t i = 0; i < 700; ++i) ASSERT_EQ(out[i], uint8_t(i)) << i;

  // A null buffer or a zero length is refused before anything is sent.
  EXPECT_EQ(link_->ReadBlock(0, nullptr, 10), kvusb::kResultInvalidArgument);
  EXPECT_EQ(link_->ReadBlock(0, out.data(), 0), kvusb::kResultInvalidArgument);
}

// 9000 bytes read as 16 and then 2 sectors. For reads, modes 5, 6 and 3 advance the address in
// bytes (0x2000), and only mode 1 advances it in sectors (0x10).
TEST_F(BootTransferTest, ReadBlockAddressUnitsAndAcceptedWarning) {
  struct UnitCase {
    int32_t mode;
    uint32_t second;
  };
  for (const UnitCase c : {UnitCase{5, 0x2000}, UnitCase{6, 0x2000}, UnitCase{3, 0x2000}, UnitCase{1, 0x10}}) {
    SCOPED_TRACE(c.mode);
    dev_.commands.clear();
    dev_.answers.clear();
    link_->SetTransferMode(c.mode);
    // ReadBlock reports Ok for this result code, while CheckCondition below is returned as it is.
    Answer(0xFF, 0x28, 0x8009, {});
    std::vector<uint8_t> out(9000);
    ASSERT_EQ(link_->ReadBlock(0, out.data(), 9000), kvusb::kResultOk);
    ASSERT_EQ(Commands().size(), 2u);
    EXPECT_EQ(Commands()[0].cdb[8], 16);
    EXPECT_EQ(Commands()[1].Address(), c.second);
    EXPECT_EQ(Commands()[1].cdb[8], 2);
  }
  dev_.answers.clear();
  Answer(0xFF, 0x28, kvusb::kResultCheckCondition);
  std::vector<uint8_t> out(16);
  EXPECT_EQ(link_->ReadBlock(0, out.data(), 16), kvusb::kResultCheckCondition);
}

// With mode 3, byte addresses apply, so the second read starts at 0x1000 + 0x2000 = 0x3000. Both
// bases have a low byte of 0, so the file's pattern restarts at byte 8192. Only 808 of the second
// read's 1024 bytes are appended, giving 9000 in all.
TEST_F(BootTransferTest, ReadToFileAppendsEachTransfersBytes) {
  link_->SetTransferMode(3);
  BootTransferStep step;
  step.codeFile = dir_ + "readback.bin";
  step.address = 0x1000;
  step.length = 9000;
  ASSERT_EQ(link_->ReadToFile(step), kvusb::kResultOk);
  ASSERT_EQ(Commands().size(), 2u);
  EXPECT_EQ(Commands()[0].cdb, BootCdb(0xFF, 0x28, 0x1000, 0x43, 16, 0));
  EXPECT_EQ(Commands()[1].cdb, BootCdb(0xFF, 0x28, 0x3000, 0x43, 2, 0));
  const std::vector<uint8_t> got = ReadWhole(step.codeFile);
  ASSERT_EQ(got.size(), 9000u);
  for (uint32_t i = 0; i < 8192; ++i) ASSERT_EQ(got[i], uint8_t(i)) << i;
  for (uint32_t i = 8192; i < 9000; ++i) ASSERT_EQ(got[i], uint8_t(i - 8192)) << i;

  // A zero length or an empty path is an argument error; a path that cannot be opened is an OS
  // failure.
  step.length = 0;
  EXPECT_EQ(link_->ReadToFile(step), kvusb::kResultInvalidArgument);
  step.length = 10;
  step.codeFile.clear();
  EXPECT_EQ(link_->ReadToFile(step), kvusb::kResultInvalidArgument);
  step.codeFile = dir_ + "no_such_folder/out.bin";
  EXPECT_EQ(link_->ReadToFile(step), kvusb::kResultOsFailure);
}

// A file whose bytes are lost when it is closed: the read does not count as done.
TEST_F(BootTransferTest, ReadToFileReportsAFailedClose) {
  const std::string full = "/dev/full";
  // The device must exist and refuse a write at close (under some Windows
  // layers the name opens as a plain file).
  std::FILE* probe = std::fopen(full.c_str(), "wb");
  if (probe == nullptr) GTEST_SKIP() << "no device that refuses every write";
  const char byte = 0;
  std::fwrite(&byte, 1, 1, probe);
  if (std::fclose(probe) == 0) GTEST_SKIP() << "no device that refuses every write";
  BootTransferStep step;
  step.codeFile = full;
  // 100 bytes fit in the stream's buffer, so the write error surfaces only at fclose, and
  // ReadToFile must check that close.
  step.length = 100;  // stays in the stream's buffer until the close
  EXPECT_EQ(link_->ReadToFile(step), kvusb::kResultOsFailure);
  // The read itself is sent; only the failing close turns the result into an OS failure.
  EXPECT_EQ(Commands().size(), 1u);
}

}  // namespace
}  // namespace kvcomm::test
