// A whole flash download through the exports, as the debugger runs it: the
// project record handed to EnumUv351 code 2 (chip, project folder, output
// path of a real sdcc-built HEX file), then AG_Init 0x0313 and 0x0314 with
// the program records served by the test host, against one simulated ICE.
//
// The driver's state is process-wide: each download installs its own ICE
// and ends with the driver's shutdown (0x040C), so tests never see each
// other's ICE, chip or project.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "TestHost.h"
#include "morvid_exports.h"
#include "simice/simice.h"

namespace morvid::test::download {

constexpr uint32_t kPrepared = 8051;
constexpr uint32_t kOptionsDefault = 0x700;
constexpr uint32_t kOptionErase = 0x100;
constexpr uint32_t kOptionProgram = 0x200;
constexpr uint32_t kOptionVerify = 0x400;

// Test programs (sdcc-built Intel HEX files).
std::string CounterProgram();  // under 1 KB, fits every chip
std::string TableProgram();    // about 20 KB, for the 32 KB chips

// The blocks of a HEX file as the debugger hands them out: consecutive data
// records merged, each record carrying the program's total.
struct ProgramBlocks {
  std::vector<std::vector<uint8_t>> bytes;
  std::vector<MorvidProgramRecord> records;
  uint32_t total = 0;
};
ProgramBlocks LoadProgram(const std::string& hexPath);

// The image an independent reading of the HEX file gives: zero-filled to
// `size`, data at their addresses, `config` in the last four bytes.
std::vector<uint8_t> ExpectedImage(const std::string& hexPath, uint32_t size, const uint8_t (&config)[4]);

// CRC-16 (polynomial 0x1021, initial 0xFFFF, no reflection, no final XOR),
// computed bit by bit here rather than with the driver's code.
uint16_t ReferenceCrc(const uint8_t* data, std::size_t length);

struct DownloadSetup {
  std::string model = "TK7325";  // the device name after its two leading characters
  std::string program = CounterProgram();
  uint32_t options = kOptionsDefault;
  bool bootMode = false;
  std::string projectOptions;  // extra "KEY = value" lines for section KV73xxUIOpt
  bool serveProgram = true;    // false: the host hands out no program records
};

struct DownloadOutcome {
  uint32_t prepared = 0;          // EnumUv351 code 2
  uint32_t connect = 0;           // AG_Init 0x0313
  uint32_t program = 0xFFFFFFFF;  // AG_Init 0x0314 (not run when 0x0313 failed)
  std::vector<std::string> output;
  std::vector<ProgressEvent> progress;
  std::vector<HostBox> boxes;
};

class FlashDownload : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Installs a simulated ICE for the setup's chip (unless one is installed
  // already), writes the project folder and runs the download.
  DownloadOutcome Download(const DownloadSetup& setup);
  // Only EnumUv351 code 2.
  uint32_t Prepare(const DownloadSetup& setup);
  void InstallIce(const DownloadSetup& setup);

  std::vector<uint8_t> TargetFlash();
  // The ICE's last `count` commands, one line each, for failure messages.
  std::string LastCommands(std::size_t count = 12);
  std::string ProjectFolder() const { return (project_ / "").string(); }
  std::string HexPath() const { return (project_ / "prog.hex").string(); }
  std::string BinPath() const { return (project_ / "prog.bin").string(); }

  TestHost host_;
  std::shared_ptr<simice::SimulatedIce> ice_;
  std::filesystem::path project_;
  std::unique_ptr<MorvidProjectRecord> record_;
  std::string folderText_;
  ProgramBlocks blocks_;
};

// The text lines of a download's output, with error lines marked.
std::vector<std::string> ErrorLines(const std::vector<std::string>& output);

}  // namespace morvid::test::download
