// Downloads through the exports into a simulated ICE: every chip of the
// catalogue, the flash compared with an independent reading of the HEX file,
// the output window's lines and the progress records compared exactly.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "DownloadFixture.h"

namespace morvid::test::download {
namespace {

// One row of expectations per chip. `imageSize` is both the expected BIN size and the span of
// flash compared with it. `checksumBytes` bounds the CRC that the verify line reports. The two
// flags set how many FD FE and FF FF commands the ICE log must show.
struct ChipCase {
  // Copied into `DownloadSetup::model` and also used as the suffix of each instantiated test's
  // name.
  const char* model;
  uint32_t imageSize;
  uint32_t checksumBytes;  // the range the ICE sums: (end sector + 1) x 128
  bool resetAfterErase;    // FD FE right after the erase
  bool entryCommand;       // FF FF with code 4 around the entry resets
};

// One row per chip code 1-15.
constexpr ChipCase kChips[] = {
    {"TKC7300", 0x4000, 0x4000, false, false}, {"TK7320", 0x4000, 0x4000, true, false},
    {"TK7321", 0x8000, 0x8000, false, false},  {"TK7342", 0x4000, 0x4000, true, false},
    {"TK2410", 0x1800, 0x1800, true, false},   {"TK7310", 0x4000, 0x4000, true, false},
    {"TK7325", 0x8000, 0x8000, false, true},   {"TK7335", 0x8000, 0x4000, false, false},
    {"TK9121", 0x4000, 0x4000, false, true},   {"TK9131", 0x8000, 0x4000, false, true},
    {"TK9120", 0x4000, 0x2000, false, true},   {"TK9130", 0x8000, 0x4000, false, true},
    {"TK7326", 0x8000, 0x8000, false, true},   {"TK7356", 0x8000, 0x8000, false, true},
    {"TK7371", 0x8000, 0x8000, false, true},
};

// Reads the whole file as raw bytes. A file that cannot be opened gives an empty vector, which the
// size assertions that follow then catch.
std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Builds one expected output line from a printf format. Text beyond the 128-byte buffer is cut
// off, which no line here comes near.
std::string Format(const char* format, unsigned value) {
  char text[128];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// Same as above, for lines that carry two numbers (byte count and CRC).
std::string Format(const char* format, unsigned a, unsigned b) {
  char text[128];
  std::snprintf(text, sizeof text, format, a, b);
  return text;
}

// Counts the entries in the ICE's command log whose opcode and subop both match. It covers
// whatever the log holds at the call, so tests that run twice clear the log in between.
std::size_t CountCommands(simice::SimulatedIce& ice, uint8_t opcode, uint8_t subop) {
  std::size_t count = 0;
  for (const simice::CommandRecord& record : ice.CommandLog()) {
    count += record.opcode() == opcode && record.subop() == subop ? 1 : 0;
  }
  return count;
}

// The progress the host sees for `blocks` written and verified.
std::vector<ProgressEvent> ExpectedProgress(const ProgramBlocks& blocks, bool program, bool verify) {
  // Worked example: two records of 600 and 400 bytes with total 1000 give {1,0}, {3,60}, {3,100},
  // {3,100}, {2,0}. Verify then adds {1,0}, {3,100}, {2,0}.
  std::vector<ProgressEvent> events;
  std::string caption;
  if (program) {
    caption = "Loading...";
    events.push_back({1, 0, caption});
    uint64_t done = 0;
    for (const MorvidProgramRecord& record : blocks.records) {
      done += record.length;
      // `done` is 64-bit so that `done * 100` cannot overflow. The division truncates, so 599 of
      // 1000 bytes reports 59.
      events.push_back({3, static_cast<uint32_t>(done * 100 / blocks.total), caption});
    }
    events.push_back({3, 100, caption});
    events.push_back({2, 0, caption});
  }
  if (verify) {
    caption = "Verifying...";
    events.push_back({1, 0, caption});
    events.push_back({3, 100, caption});
  }
  // Always appended, carrying the caption of the last phase. A program-only run therefore ends
  // with two {2,0} events, both captioned "Loading...".
  events.push_back({2, 0, caption});
  return events;
}

class EveryChip : public FlashDownload, public ::testing::WithParamInterface<ChipCase> {};

// A default download (Counter program, erase, program and verify) for one catalogue chip. It
// checks the BIN file, the flash, the exact output and progress, and the reset and entry command
// counts.
TEST_P(EveryChip, ProgramsTheImageAndReportsEachStep) {
  const ChipCase& chip = GetParam();
  DownloadSetup setup;
  setup.model = chip.model;
  const DownloadOutcome outcome = Download(setup);
  ASSERT_EQ(outcome.prepared, kPrepared);
  ASSERT_EQ(outcome.connect, 0u) << ::testing::PrintToString(outcome.output);
  ASSERT_EQ(outcome.program, 0u) << ::testing::PrintToString(outcome.output) << LastCommands();
  EXPECT_TRUE(outcome.boxes.empty());

  // The BIN beside the HEX file is the chip's image: the program, zeros, and
  // the configuration bytes in its last four bytes.
  const std::vector<uint8_t> bin = ReadBytes(BinPath());
  // The four configuration bytes are taken from the BIN itself. This lets `ExpectedImage` check
  // everything else independently, while the configuration values are checked in their own test
  // below.
  ASSERT_EQ(bin.size(), chip.imageSize);
  const uint8_t config[4] = {bin[chip.imageSize - 4], bin[chip.imageSize - 3], bin[chip.imageSize - 2],
                             bin[chip.imageSize - 1]};
  EXPECT_EQ(bin, ExpectedImage(setup.program, chip.imageSize, config));

  // The flash holds exactly that image.
  const std::vector<uint8_t> flash = TargetFlash();
  // Checked first because the three-iterator `std::equal` reads `bin.size()` bytes from `flash`
  // without bounds checking.
  ASSERT_GE(flash.size(), chip.imageSize);
  EXPECT_TRUE(std::equal(bin.begin(), bin.end(), flash.begin())) << "flash differs from the image";

  // The CRC covers only the range the ICE sums. For example, the TK7335's image is 0x8000 bytes
  // but its CRC is taken over the first 0x4000.
  const unsigned crc = ReferenceCrc(bin.data(), std::min(chip.checksumBytes, chip.imageSize));
  // The lines must match exactly and in this order. The byte counts are the program's total from
  // its records (`blocks_.total`), not the image size.
  const std::vector<std::string> expected = {
      "device is connecting...\n",
      "*** Successful: 1\n",
      "*** Successful: Device [00] Find--->SN: " + ice_->SerialNumber() + "\n\n",
      "Flash Erase Done.\n",
      "Write Ccfg Parameters Done.\n",
      Format("Flash Write Done: %u bytes programmed.\n", blocks_.total),
      Format("Flash Verify Done: %u bytes verified OK, CrcVal:0x%04x.\n", blocks_.total, crc),
  };
  EXPECT_EQ(outcome.output, expected);
  EXPECT_EQ(outcome.progress, ExpectedProgress(blocks_, true, true));

  // One FD FE is always expected. Chips flagged `resetAfterErase` (for example the TK7320) send a
  // second one, so they expect 2.
  EXPECT_EQ(CountCommands(*ice_, 0xFD, 0xFE), chip.resetAfterErase ? 2u : 1u);
  EXPECT_EQ(CountCommands(*ice_, 0xFF, 0xFF), chip.entryCommand ? 2u : 0u);
}

// Tests are named after the model, for example `Catalogue/EveryChip.TK7325`. This works because
// every model name is alphanumeric.
INSTANTIATE_TEST_SUITE_P(Catalogue, EveryChip, ::testing::ValuesIn(kChips),
                         [](const ::testing::TestParamInfo<ChipCase>& info) { return std::string(info.param.model); });

// The roughly 20 KB table program on a 32 KB chip. A total above 20000 bytes ensures the download
// spans many records, and the progress must still match event for event.
TEST_F(FlashDownload, LargeProgramOnA32kChipLandsWhole) {
  DownloadSetup setup;
  setup.model = "TK7321";
  setup.program = TableProgram();
  const DownloadOutcome outcome = Download(setup);
  ASSERT_EQ(outcome.program, 0u) << ::testing::PrintToString(outcome.output);
  const std::vector<uint8_t> bin = ReadBytes(BinPath());
  ASSERT_EQ(bin.size(), 0x8000u);
  const std::vector<uint8_t> flash = TargetFlash();
  EXPECT_TRUE(std::equal(bin.begin(), bin.end(), flash.begin()));
  EXPECT_GT(blocks_.total, 20000u);
  EXPECT_EQ(outcome.progress, ExpectedProgress(blocks_, true, true));
}

// Project options travel through the "KV73xxUIOpt" lines to the configuration bytes. On the TK7325
// these are the last four bytes of the 0x8000 image, 0x7FFC to 0x7FFF.
TEST_F(FlashDownload, ProjectOptionsReachTheConfigurationBytesInFlash) {
  DownloadSetup setup;
  setup.model = "TK7325";
  setup.projectOptions = "LOCK_ENABLE = 1\nLOCK_BYTE = 0\nLVR_SEL = 2\nWDT_EN = 1\n";
  const DownloadOutcome outcome = Download(setup);
  ASSERT_EQ(outcome.program, 0u) << ::testing::PrintToString(outcome.output);
  const std::vector<uint8_t> flash = TargetFlash();
  // LVR_SEL 2 in bits 7-6 of byte 1, WDT_EN in bit 5 of byte 2, full protection.
  EXPECT_EQ(flash[0x7FFC], 0x00);
  EXPECT_EQ(flash[0x7FFD], 0x80);
  EXPECT_EQ(flash[0x7FFE], 0x20);
  EXPECT_EQ(flash[0x7FFF], 0xFF);
  // The same three registers were written directly after the erase.
  EXPECT_EQ(ice_->TargetRegister(0x401D), 0x80);
  EXPECT_EQ(ice_->TargetRegister(0x401E), 0x20);
}

// Options 0x600 (program and verify, no erase). Only the connect result is asserted: no FD 20
// command, no configuration register writes and no erase line may appear.
TEST_F(FlashDownload, EraseBitClearStopsAfterTheTargetCheck) {
  DownloadSetup setup;
  setup.options = kOptionProgram | kOptionVerify;
  const DownloadOutcome outcome = Download(setup);
  ASSERT_EQ(outcome.connect, 0u);
  EXPECT_EQ(CountCommands(*ice_, 0xFD, 0x20), 0u);
  std::size_t configWrites = 0;
  for (const simice::CommandRecord& record : ice_->CommandLog()) {
    const bool byteWrite = record.opcode() == 0xFD && record.subop() == 0x05;
    // Selects FD 05 byte writes whose address bytes (`cdb[4]` high, `cdb[5]` low) fall within
    // 0x401C to 0x401F.
    configWrites += byteWrite && record.cdb[4] == 0x40 && record.cdb[5] >= 0x1C && record.cdb[5] <= 0x1F ? 1 : 0;
  }
  EXPECT_EQ(configWrites, 0u) << "no configuration register is written without the erase";
  EXPECT_EQ(std::count(outcome.output.begin(), outcome.output.end(), "Flash Erase Done.\n"), 0);
}

// The first download programs the chip, and the log is cleared so the FD 2A count covers only the
// verify-only run. With nothing written, the verify line reports 0 bytes.
TEST_F(FlashDownload, VerifyOnlyWritesNothingAndReportsZeroBytes) {
  DownloadSetup setup;
  ASSERT_EQ(Download(setup).program, 0u);
  ice_->ClearCommandLog();
  setup.options = kOptionVerify;
  const DownloadOutcome outcome = Download(setup);
  ASSERT_EQ(outcome.program, 0u) << ::testing::PrintToString(outcome.output);
  EXPECT_EQ(CountCommands(*ice_, 0xFD, 0x2A), 0u);
  ASSERT_FALSE(outcome.output.empty());
  // `rfind` with position 0 is a starts-with check; the CRC digits that follow are not compared.
  EXPECT_EQ(outcome.output.back().rfind("Flash Verify Done: 0 bytes verified OK, CrcVal:0x", 0), 0u)
      << outcome.output.back();
  EXPECT_EQ(outcome.progress, ExpectedProgress(blocks_, false, true));
}

// Options 0x300. No FD 02 may be sent, the last output line is the write line, and progress ends
// with the doubled {2,0}.
TEST_F(FlashDownload, ProgramOnlySkipsTheVerify) {
  DownloadSetup setup;
  setup.options = kOptionErase | kOptionProgram;
  const DownloadOutcome outcome = Download(setup);
  ASSERT_EQ(outcome.program, 0u);
  EXPECT_EQ(CountCommands(*ice_, 0xFD, 0x02), 0u);
  EXPECT_EQ(outcome.output.back(), Format("Flash Write Done: %u bytes programmed.\n", blocks_.total));
  EXPECT_EQ(outcome.progress, ExpectedProgress(blocks_, true, false));
}

TEST_F(FlashDownload, TargetOfAnotherChipIsRefusedBeforeTheErase) {
  DownloadSetup setup;
  setup.model = "TK7325";
  DownloadSetup other;
  other.model = "TK2410";
  // A TK2410 ICE is installed first. `Download` keeps an installed ICE, so the TK7325 project
  // meets the wrong chip, and 0x0313 returns 1 with the single error line and no erase.
  InstallIce(other);
  const DownloadOutcome outcome = Download(setup);
  EXPECT_EQ(outcome.connect, 1u);
  EXPECT_EQ(ErrorLines(outcome.output),
            std::vector<std::string>{"*** Error: Programming failed. This device is not supported\n"});
  EXPECT_EQ(CountCommands(*ice_, 0xFD, 0x20), 0u);
}

// The ICE starts in boot mode. After the download it must have left boot mode and hold the full
// image.
TEST_F(FlashDownload, BootModeIceReceivesItsFirmwareAndTheDownloadCompletes) {
  DownloadSetup setup;
  setup.bootMode = true;
  const DownloadOutcome outcome = Download(setup);
  ASSERT_EQ(outcome.connect, 0u) << ::testing::PrintToString(outcome.output);
  ASSERT_EQ(outcome.program, 0u) << ::testing::PrintToString(outcome.output);
  EXPECT_FALSE(ice_->InBootMode());
  const std::vector<uint8_t> bin = ReadBytes(BinPath());
  const std::vector<uint8_t> flash = TargetFlash();
  EXPECT_TRUE(std::equal(bin.begin(), bin.end(), flash.begin()));
}

}  // namespace
}  // namespace morvid::test::download

namespace morvid::test::download {
namespace {

// A host whose records claim a total of 0 bytes (the percentage has no
// base) and a write that fails part-way: the failing block's address is
// named and the verify is skipped.
TEST_F(FlashDownload, ZeroTotalShowsCompleteProgressAndAFailedWriteNamesItsBlock) {
  DownloadSetup setup;
  InstallIce(setup);
  ASSERT_EQ(Prepare(setup), kPrepared);
  std::vector<MorvidProgramRecord> records = blocks_.records;
  for (MorvidProgramRecord& record : records) record.total = 0;
  host_.SetProgram(records);
  ASSERT_EQ(AG_Init(0x0313, nullptr), 0u);
  ASSERT_EQ(AG_Init(0x0314, nullptr), 0u);
  for (const ProgressEvent& event : host_.Progress()) {
    if (event.job == 3) {
      EXPECT_EQ(event.position, 100u);
    }
  }

  ASSERT_GE(records.size(), 2u);
  records[1].start = 0xFFF0;  // beyond the TK7325's 32 KB flash: the ICE refuses the write
  records[1].total = blocks_.total;
  host_.SetProgram(records);
  host_.Clear();
  ice_->ClearCommandLog();
  ASSERT_EQ(AG_Init(0x0313, nullptr), 0u);
  EXPECT_EQ(AG_Init(0x0314, nullptr), 1u);
  EXPECT_EQ(ErrorLines(host_.OutputTexts()), std::vector<std::string>{"*** Error: Flash Write Failed at FFF0\n"});
  EXPECT_EQ(CountCommands(*ice_, 0xFD, 0x02), 0u) << "no verify after a failed write";
}

}  // namespace
}  // namespace morvid::test::download
