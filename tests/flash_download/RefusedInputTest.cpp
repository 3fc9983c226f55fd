// Input the download refuses: HEX files the image cannot be built from and a
// project folder that cannot be written. Each is reported once, EnumUv351
// still answers as the debugger expects, and no BIN file appears.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "DownloadFixture.h"

namespace morvid::test::download {
namespace {

// `text` is written verbatim into a HEX file. `boxStart` is searched for anywhere in the error
// box's text, not only at its start.
struct BadHex {
  const char* name;
  const char* text;
  const char* boxStart;  // the error box's text begins with this
};

// Every file is for a 16 KB chip (TK7320).
const BadHex kBadHexFiles[] = {
    {"DataBeyondTheImage", ":020000000102FB\n:0140000055EA\n:00000001FF\n", "file hex addr occur err..\r\n"},
    {"ExtendedSegmentRecord", ":020000021000EC\n:0100000055AA\n:00000001FF\n", "record type 02"},
    {"NonHexadecimalCharacter", ":0200000001G2FB\n:00000001FF\n", "line 1"},
    {"RecordCutOffAtTheEnd", ":0200000001020", "line 1"},
    {"UpperLinearAddressNotZero", ":020000040001F9\n:0100100055AA\n:00000001FF\n", "file hex addr occur err..\r\n"},
};

class RefusedHex : public FlashDownload, public ::testing::WithParamInterface<BadHex> {};

// The bad file is written beside the project and handed over as the program. The box must name
// `HexPath()`, the project's prog.hex, and no BIN or .tmp file may be left in the folder.
TEST_P(RefusedHex, ShowsOneErrorBoxAndWritesNoImage) {
  const BadHex& bad = GetParam();
  const std::filesystem::path source = project_ / "source.hex";
  {
    std::ofstream out(source, std::ios::binary);
    out << bad.text;
  }
  DownloadSetup setup;
  setup.model = "TK7320";
  setup.program = source.string();
  // With no program records served, nothing beyond the conversion is exercised.
  setup.serveProgram = false;  // only the driver's reading of the file matters here
  EXPECT_EQ(Prepare(setup), kPrepared) << "a failed conversion still answers 8051";
  const std::vector<HostBox> boxes = host_.Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Error");
  EXPECT_NE(boxes[0].text.find(bad.boxStart), std::string::npos) << boxes[0].text;
  EXPECT_NE(boxes[0].text.find(HexPath()), std::string::npos) << "the box names the file: " << boxes[0].text;
  EXPECT_FALSE(std::filesystem::exists(BinPath()));
  for (const auto& entry : std::filesystem::directory_iterator(project_)) {
    EXPECT_NE(entry.path().extension(), ".tmp") << "left behind: " << entry.path();
  }
}

INSTANTIATE_TEST_SUITE_P(Files, RefusedHex, ::testing::ValuesIn(kBadHexFiles),
                         [](const ::testing::TestParamInfo<BadHex>& info) { return std::string(info.param.name); });

// A good conversion writes prog.bin. A later file with data at 0x4000, one byte past the 16 KB
// image's last address 0x3FFF, is refused, and the earlier BIN keeps its size.
TEST_F(FlashDownload, EarlierImageSurvivesAFailedConversion) {
  DownloadSetup setup;
  setup.model = "TK7320";
  ASSERT_EQ(Prepare(setup), kPrepared);
  ASSERT_TRUE(std::filesystem::exists(BinPath()));
  const auto before = std::filesystem::file_size(BinPath());

  const std::filesystem::path broken = project_ / "broken.hex";
  {
    std::ofstream out(broken, std::ios::binary);
    out << ":0140000055EA\n:00000001FF\n";  // beyond the 16 KB image
  }
  setup.program = broken.string();
  setup.serveProgram = false;
  ASSERT_EQ(Prepare(setup), kPrepared);
  EXPECT_EQ(host_.Boxes().size(), 1u);
  EXPECT_EQ(std::filesystem::file_size(BinPath()), before);
}

// The record is filled by hand so that the project folder can point two levels into directories
// that do not exist.
TEST_F(FlashDownload, UnwritableProjectFolderAnswersMinusOne) {
  DownloadSetup setup;
  std::filesystem::copy_file(setup.program, HexPath());
  record_ = std::make_unique<MorvidProjectRecord>();
  // Zeroing the record leaves every field not set below empty or null.
  std::memset(record_.get(), 0, sizeof *record_);
  // The device name's first two characters are skipped, so this names the TK7325.
  std::snprintf(record_->deviceName1, sizeof record_->deviceName1, "C:TK7325");
  // Kept in a member so the pointer from `c_str()` stays valid for the `EnumUv351` call.
  folderText_ = (project_ / "missing" / "deeper" / "").string();
  record_->projectFolder = folderText_.c_str();
  std::snprintf(record_->outputPath, sizeof record_->outputPath, "%s", (project_ / "prog").string().c_str());
  // The export returns an unsigned value, so -1 arrives as 0xFFFFFFFF and is cast back to compare.
  EXPECT_EQ(static_cast<int32_t>(EnumUv351(record_.get(), 2)), -1);
  EXPECT_FALSE(std::filesystem::exists(BinPath()));
}

// Codes 1 and 3 return 0 even with an all-empty record.
TEST_F(FlashDownload, OtherCodesDoNothing) {
  MorvidProjectRecord record{};
  EXPECT_EQ(EnumUv351(&record, 1), 0u);
  EXPECT_EQ(EnumUv351(&record, 3), 0u);
}

}  // namespace
}  // namespace morvid::test::download
