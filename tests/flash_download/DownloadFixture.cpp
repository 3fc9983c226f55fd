/*
 * Supplies helpers and a fixture for flash-download tests against a simulated ICE. LoadProgram
 * turns a hex file into contiguous blocks whose records point into byte vectors owned by the same
 * result. ExpectedImage, ReferenceCrc and ErrorLines give what a test compares against.
 * FlashDownload::SetUp makes a fresh project folder and registers the host. Download installs one
 * ICE if none exists, prepares the project files and record, then runs the connect-and-erase step
 * and, only if it returns 0, program-and-verify, collecting host output. TearDown sends the
 * shutdown steps, drops the ICE and deletes the folder; TargetFlash and LastCommands read the
 * installed ICE.
 */
#include "DownloadFixture.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "hexloader/HexData.h"
#include "simice/chip_model.h"

namespace morvid::test::download {
namespace {

// Download sends the first two in order; TearDown always sends the last two.
constexpr uint16_t kInitConnectAndErase = 0x0313;
constexpr uint16_t kInitProgramAndVerify = 0x0314;
constexpr uint16_t kInitShutdown = 0x040C;
constexpr uint16_t kInitWindow = 0x030A;

// Strict mode. A failed parse is reported with EXPECT, not ASSERT, so the records are still
// returned and the test goes on.
std::vector<hexloader::HexBlock> ParseProgram(const std::string& hexPath) {
  const hexloader::HexData program = hexloader::LoadHexFile(hexPath, hexloader::HexMode::kStrict);
  EXPECT_EQ(program.outcome.result, hexloader::kConvertOk) << hexPath << ": " << program.outcome.message;
  return program.records;
}

// snprintf cuts text longer than N - 1 characters and always ends the field with a terminator.
template <std::size_t N>
void CopyText(char (&field)[N], const std::string& text) {
  std::snprintf(field, N, "%s", text.c_str());
}

}  // namespace

std::string CounterProgram() { return std::string(FLASH_DOWNLOAD_EXAMPLES) + "/counter/counter.ihx"; }
std::string TableProgram() { return std::string(FLASH_DOWNLOAD_PROGRAMS) + "/table.ihx"; }

// The first pass moves the bytes into blocks.bytes and sums the total. Lengths, data pointers and
// the total are set in a second pass, once the total is known and the byte list no longer grows.
// The records stay valid only while this ProgramBlocks lives, which is why Prepare keeps it in
// blocks_.
ProgramBlocks LoadProgram(const std::string& hexPath) {
  ProgramBlocks blocks;
  for (hexloader::HexBlock& block : hexloader::ContiguousBlocks(ParseProgram(hexPath))) {
    blocks.total += static_cast<uint32_t>(block.bytes.size());
    blocks.records.push_back(MorvidProgramRecord{block.address, 0, nullptr, 0});
    blocks.bytes.push_back(std::move(block.bytes));
  }
  for (std::size_t i = 0; i < blocks.records.size(); ++i) {
    blocks.records[i].length = static_cast<uint32_t>(blocks.bytes[i].size());
    blocks.records[i].bytes = blocks.bytes[i].data();
    blocks.records[i].total = blocks.total;
  }
  return blocks;
}

// The image starts all zero, each segment's bytes go to their addresses, and bytes past size are
// reported and skipped. The last four bytes are then overwritten with config; with size 0x4000
// they land at 0x3FFC..0x3FFF.
std::vector<uint8_t> ExpectedImage(const std::string& hexPath, uint32_t size, const uint8_t (&config)[4]) {
  std::vector<uint8_t> image(size, 0);
  for (const hexloader::HexBlock& segment : ParseProgram(hexPath)) {
    for (std::size_t i = 0; i < segment.bytes.size(); ++i) {
      EXPECT_LT(segment.address + i, size) << "program does not fit the image";
      if (segment.address + i < size) image[segment.address + i] = segment.bytes[i];
    }
  }
  std::memcpy(image.data() + size - 4, config, 4);
  return image;
}

// Bitwise CRC-16 with polynomial 0x1021, start value 0xFFFF, most significant bit first and no
// final inversion. Each input bit is compared with the top CRC bit before the shift, and the
// polynomial is applied when they differ. Empty input returns 0xFFFF.
uint16_t ReferenceCrc(const uint8_t* data, std::size_t length) {
  uint16_t crc = 0xFFFF;
  for (std::size_t i = 0; i < length; ++i) {
    for (int bit = 7; bit >= 0; --bit) {
      const bool in = ((data[i] >> bit) & 1) != 0;
      const bool top = (crc & 0x8000) != 0;
      crc = static_cast<uint16_t>(crc << 1);
      if (in != top) crc ^= 0x1021;
    }
  }
  return crc;
}

// rfind with position 0 only matches at the start, so this keeps lines that begin with the error
// prefix.
std::vector<std::string> ErrorLines(const std::vector<std::string>& output) {
  std::vector<std::string> errors;
  for (const std::string& line : output) {
    if (line.rfind("*** Error: ", 0) == 0) errors.push_back(line);
  }
  return errors;
}

// ICEs left by an earlier test are removed first. The folder name combines a clock count with a
// counter, so fixtures created in the same tick still differ.
void FlashDownload::SetUp() {
  simice::UninstallAll();
  static std::atomic<unsigned> counter{0};
  const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  project_ = std::filesystem::temp_directory_path() /
             ("morvid-download-" + std::to_string(stamp) + "-" + std::to_string(counter++));
  std::filesystem::create_directories(project_);
  host_.Register();
}

// The shutdown steps are sent even after a failed download. The ICE pointer is released before
// UninstallAll, and the folder removal ignores errors.
void FlashDownload::TearDown() {
  AG_Init(kInitShutdown, nullptr);
  AG_Init(kInitWindow, nullptr);
  ice_.reset();
  simice::UninstallAll();
  std::error_code ignored;
  std::filesystem::remove_all(project_, ignored);
}

// An installed ICE is reused. A failed ASSERT returns from this method with ice_ still empty,
// which Download checks.
void FlashDownload::InstallIce(const DownloadSetup& setup) {
  if (ice_) return;
  simice::IceOptions options;
  options.chipCode = simice::ChipCodeOfName(setup.model);
  options.bootMode = setup.bootMode;
  ASSERT_NE(options.chipCode, 0) << setup.model;
  const std::vector<std::shared_ptr<simice::SimulatedIce>> ices = simice::CreateIces(1, options);
  ASSERT_EQ(ices.size(), 1u);
  ice_ = ices.front();
}

// The old hex is removed before copying. Project options are written only when given. Without
// serveProgram the host gets an empty record list. The record is zeroed before its text fields are
// filled; for options 3 the option string is "-S1 -B115200 -O3". folderText_ keeps the folder
// string alive for projectFolder's pointer. The result of EnumUv351 is returned as is.
uint32_t FlashDownload::Prepare(const DownloadSetup& setup) {
  // Replaced by removing first: overwriting with copy_file is unreliable on some Windows runtimes.
  std::filesystem::remove(HexPath());
  std::filesystem::copy_file(setup.program, HexPath());
  if (!setup.projectOptions.empty()) {
    std::ofstream project(project_ / "Kv73ProjCfg.ini", std::ios::binary);
    project << "[KV73xxUIOpt]\n" << setup.projectOptions;
  }
  blocks_ = setup.serveProgram ? LoadProgram(setup.program) : ProgramBlocks{};
  host_.SetProgram(blocks_.records);

  record_ = std::make_unique<MorvidProjectRecord>();
  std::memset(record_.get(), 0, sizeof *record_);
  CopyText(record_->deviceName1, "C:" + setup.model);
  CopyText(record_->selectedDevice, setup.model);
  char options[32];
  std::snprintf(options, sizeof options, "-S1 -B115200 -O%u", setup.options);
  CopyText(record_->optionString, options);
  folderText_ = ProjectFolder();
  record_->projectFolder = folderText_.c_str();
  CopyText(record_->outputPath, (project_ / "prog").string());
  return EnumUv351(record_.get(), 2);
}

// A default outcome is returned if no ICE could be installed. Host output is cleared first so only
// this run is collected, and program-and-verify runs only when connect returned 0.
DownloadOutcome FlashDownload::Download(const DownloadSetup& setup) {
  DownloadOutcome outcome;
  InstallIce(setup);
  if (!ice_) return outcome;
  host_.Clear();
  outcome.prepared = Prepare(setup);
  outcome.connect = AG_Init(kInitConnectAndErase, nullptr);
  if (outcome.connect == 0) outcome.program = AG_Init(kInitProgramAndVerify, nullptr);
  outcome.output = host_.OutputTexts();
  outcome.progress = host_.Progress();
  outcome.boxes = host_.Boxes();
  return outcome;
}

// Reads each code address through the CPU of the installed ICE, from 0 up to the model's flash
// size.
std::vector<uint8_t> FlashDownload::TargetFlash() {
  std::vector<uint8_t> flash(ice_->Model().flashSize);
  ice_->WithTarget([&flash](core8051::Cpu8051& cpu) {
    for (std::size_t i = 0; i < flash.size(); ++i) flash[i] = cpu.ReadCode(static_cast<uint16_t>(i));
  });
  return flash;
}

}  // namespace morvid::test::download

namespace morvid::test::download {

// Formats at most the last count commands, each as hex command bytes, then "out" or "in" and the
// length. With fewer entries it starts from 0.
std::string FlashDownload::LastCommands(std::size_t count) {
  if (!ice_) return "(no ICE)";
  const std::vector<simice::CommandRecord> log = ice_->CommandLog();
  std::string text;
  for (std::size_t i = log.size() > count ? log.size() - count : 0; i < log.size(); ++i) {
    char line[96];
    int at = 0;
    for (uint8_t byte : log[i].cdb) at += std::snprintf(line + at, sizeof line - at, "%02X ", byte);
    std::snprintf(line + at, sizeof line - at, "%s %u\n", log[i].toDevice ? "out" : "in", log[i].length);
    text += line;
  }
  return text;
}

}  // namespace morvid::test::download
