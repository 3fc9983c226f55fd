// Save: the written form, comment placement, round trips and failures.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "fileutil/IniFile.h"
#include "model_dump.h"
#include "temp_dir.h"

namespace {

// Folder of the stored input and expected-output files, supplied by the build as a macro.
const std::string kFixtures = MORVID_FILEUTIL_FIXTURES;

// Load a stored configuration, save it under a new name, and require byte-for-byte the stored
// expected form, with line ends normalised by ReadText. SaveText must produce the same text
// without touching a file.
TEST(IniFileSave, ToolConfigurationRoundTrip) {
  TempDir dir;
  C_CLIniFile original((kFixtures + "/zuvo.ini").c_str());
  ASSERT_TRUE(original.Load());
  EXPECT_EQ(original.GetInt("USBTOOL", "DEV_NUM", 0), 1);
  EXPECT_EQ(original.GetKeyCount("Empty"), 0);

  const std::string saved = dir.Path("zuvo.ini");
  original.SetFileName(saved.c_str());
  ASSERT_TRUE(original.Save());
  EXPECT_EQ(ReadText(saved), ReadText(kFixtures + "/zuvo.saved.ini"));
  EXPECT_EQ(original.SaveText(), ReadText(saved));

  // Saving what was read back gives the same file again.
  C_CLIniFile reread(saved.c_str());
  ASSERT_TRUE(reread.Load());
  // Only the keyless section is gone.
  EXPECT_EQ(DumpModel(reread) + "[Empty]", DumpModel(original));
  // A second save of the reread model must equal the first, so the written form is stable after
  // one round trip.
  const std::string again = dir.Path("again.ini");
  reread.SetFileName(again.c_str());
  ASSERT_TRUE(reread.Save());
  EXPECT_EQ(ReadText(again), ReadText(saved));
}

struct SaveCase {
  const char* name;
  std::string content;
  std::string saved;
};
void PrintTo(const SaveCase& c, std::ostream* os) { *os << c.name; }

class SaveTable : public ::testing::TestWithParam<SaveCase> {};

// Each loaded input is saved to another path, and both the file and SaveText must equal the
// expected text.
TEST_P(SaveTable, WritesExpectedText) {
  TempDir dir;
  C_CLIniFile ini(dir.Write("in.ini", GetParam().content).c_str());
  ASSERT_TRUE(ini.Load());
  const std::string out = dir.Path("out.ini");
  ini.SetFileName(out.c_str());
  ASSERT_TRUE(ini.Save());
  EXPECT_EQ(ReadText(out), GetParam().saved);
  EXPECT_EQ(ini.SaveText(), GetParam().saved);
}

// Expected forms show the rules. Every written section ends with a blank line, and a header with
// no keys is not written. Comments before the first header are written after it. Blank lines
// between comments are dropped: "; about b\n\n;more" becomes two adjacent lines before b.
INSTANTIATE_TEST_SUITE_P(
    IniFile, SaveTable,
    ::testing::Values(
        SaveCase{"OnlyCommentsAndKeysBeforeHeader", "; c\na=1\n", ""},
        SaveCase{"HeaderOnlySectionSkipped", "[A]\n[B]\nb=1\n", "[B]\nb=1\n\n"},
        SaveCase{"LeadingCommentsAfterFirstHeader", "; top\n[A]\na=1\n", "[A]\n; top\na=1\n\n"},
        SaveCase{"TrailingCommentsStayAfterLastKey", "[A]\na=1\n; after a\n[B]\nb=1\n; end\n",
                 "[A]\na=1\n; after a\n\n[B]\nb=1\n; end\n\n"},
        SaveCase{"CommentsBeforeMiddleKey", "[A]\na=1\n; about b\n\n;more\nb=2\nc=3\n",
                 "[A]\na=1\n; about b\n;more\nb=2\nc=3\n\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// With 300 keys the comment sits before key index 280. Since 280 - 256 = 24, the second search
// checks that it did not land before k24, where a position kept in eight bits would put it.
TEST(IniFileSave, CommentPositionsBeyond255Keys) {
  TempDir dir;
  std::string content = "[Big]\n";
  for (int i = 0; i < 300; ++i) {
    if (i == 280) content += "; before k280\n";
    content += "k" + std::to_string(i) + "=" + std::to_string(i) + "\n";
  }
  C_CLIniFile ini(dir.Write("big.ini", content).c_str());
  ASSERT_TRUE(ini.Load());
  ini.SetFileName(dir.Path("out.ini").c_str());
  ASSERT_TRUE(ini.Save());
  const std::string saved = ReadText(dir.Path("out.ini"));
  EXPECT_NE(saved.find("k279=279\n; before k280\nk280=280\n"), std::string::npos);
  EXPECT_EQ(saved.find("; before k280\nk24="), std::string::npos);
}

// The trailing comment keeps its position after one key, so the newly written b, the second key,
// is saved after it.
TEST(IniFileSave, KeysAddedAfterLoadFollowTrailingComments) {
  TempDir dir;
  C_CLIniFile ini(dir.Write("t.ini", "[A]\na=1\n; tail\n").c_str());
  ASSERT_TRUE(ini.Load());
  ini.WriteString("A", "b", "2", true);
  ASSERT_TRUE(ini.Save());
  EXPECT_EQ(ReadText(dir.Path("t.ini")), "[A]\na=1\n; tail\nb=2\n\n");
}

// The file is never loaded, so Save writes only the model: the old keys are gone. Exactly one
// entry left in the folder shows that no side file remains after the replace.
TEST(IniFileSave, ReplacesTheFileAndLeavesNoTemporary) {
  TempDir dir;
  const std::string path = dir.Write("t.ini", "[A]\nold=1\nlonger=content that shrinks\n");
  C_CLIniFile ini(path.c_str());
  ini.WriteString("A", "new", "2", true);
  ASSERT_TRUE(ini.Save());
  EXPECT_EQ(ReadText(path), "[A]\nnew=2\n\n");
  int entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.Root())) ++entries;
  EXPECT_EQ(entries, 1);
}

// Three failures: a folder in the target's place, which is left as it was with nothing new beside
// it; a path whose parent folders do not exist; and a model with no file name.
TEST(IniFileSave, FailureIsReportedAndNothingIsLeftBehind) {
  TempDir dir;
  // The target is a folder: the new file cannot take its place.
  const std::string target = dir.Path("folder.ini");
  std::filesystem::create_directory(target);
  C_CLIniFile ini(target.c_str());
  ini.WriteString("A", "a", "1", true);
  EXPECT_FALSE(ini.Save());
  EXPECT_STREQ(ini.GetLastError(), "Access file failure.");
  EXPECT_TRUE(std::filesystem::is_directory(target));
  int entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.Root())) ++entries;
  EXPECT_EQ(entries, 1);

  C_CLIniFile nowhere(dir.Path("missing/dir/t.ini").c_str());
  nowhere.WriteString("A", "a", "1", true);
  EXPECT_FALSE(nowhere.Save());
  EXPECT_STREQ(nowhere.GetLastError(), "Access file failure.");

  C_CLIniFile unnamed;
  unnamed.WriteString("A", "a", "1", true);
  EXPECT_FALSE(unnamed.Save());
}

}  // namespace
