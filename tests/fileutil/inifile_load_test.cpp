// How Load turns lines into sections, keys and comments.
#include <gtest/gtest.h>

#include <string>

#include "fileutil/IniFile.h"
#include "model_dump.h"
#include "temp_dir.h"

namespace {

struct LoadCase {
  const char* name;
  std::string content;
  std::string model;
};
void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }

class LoadTable : public ::testing::TestWithParam<LoadCase> {};

// Writes the case text to a fresh temporary file, loads it, and compares the one-line model
// picture; Load must succeed even when nothing in the text survives.
TEST_P(LoadTable, BuildsModel) {
  TempDir dir;
  C_CLIniFile ini(dir.Write("t.ini", GetParam().content).c_str());
  ASSERT_TRUE(ini.Load());
  EXPECT_EQ(DumpModel(ini), GetParam().model);
}

// The same bytes handed over in memory build the same model, comments
// included.
TEST_P(LoadTable, TextBuildsTheModelTheFileBuilds) {
  // The file-loaded copy is used only for its comments: LoadText must match the expected model,
  // and its comment groups must match those that Load produced from the same bytes.
  TempDir dir;
  C_CLIniFile fromFile(dir.Write("t.ini", GetParam().content).c_str());
  ASSERT_TRUE(fromFile.Load());
  C_CLIniFile fromText;
  fromText.LoadText(GetParam().content);
  EXPECT_EQ(DumpModel(fromText), GetParam().model);
  EXPECT_EQ(DumpComments(fromText), DumpComments(fromFile));
}

// The name field becomes the test name, so each must be a unique valid identifier. Worked cases:
// "\t key =  a=b  \r\n" splits at the first '=' and trims blanks and the CR, giving key "key" and
// value "a=b". Three bytes before '[' stop the header from being seen, so k=v has no section and
// the model is empty. The explicit length 18 keeps the NUL and "junk" in the string, and only
// "k=v" is kept before the next line is read.
INSTANTIATE_TEST_SUITE_P(
    IniFile, LoadTable,
    ::testing::Values(
        LoadCase{"KeysBeforeHeaderIgnored", "a=1\n; note\nb=2\n", ""},
        LoadCase{"DoubleBrackets", "[[Main]]\nk=v\n", "[Main]k=v|"},
        LoadCase{"EmptyNameSectionIgnoresKeys", "[]\nk=v\n[S]\nx=1\n", "[][S]x=1|"},
        LoadCase{"InnerSpacesKept", "[ A ]\nk=v\n", "[ A ]k=v|"},
        LoadCase{"TrimsAroundFirstEquals", "[S]\n\t key =  a=b  \r\n", "[S]key=a=b|"},
        LoadCase{"NoKeyOrNoEqualsIgnored", "[S]\n=5\nnoequals\n  = 7\nk=\n", "[S]k=|"},
        LoadCase{"RepeatedSectionMerges", "[S]\na=1\nb=2\n[T]\nt=0\n[S]\nc=3\na=9\n", "[S]a=9|b=2|c=3|[T]t=0|"},
        LoadCase{"SemicolonInsideValueIsText", "[S]\nk=value ; note\n", "[S]k=value ; note|"},
        LoadCase{"CaseSensitiveSections", "[S]\nKey=1\n[s]\nkey=2\n", "[S]Key=1|[s]key=2|"},
        LoadCase{"ByteOrderMarkHidesHeader", "\xEF\xBB\xBF[S]\nk=v\n", ""},
        LoadCase{"CrLfLines", "[S]\r\nk=v\r\n\r\nm = n\r\n", "[S]k=v|m=n|"},
        LoadCase{"LoneBracketIsNoHeader", "[\n[S]\nk=v\n]\n", "[S]k=v|"},
        LoadCase{"NoFinalNewline", "[S]\nk=v", "[S]k=v|"},
        LoadCase{"NulEndsLineText", std::string("[S]\nk=v\0junk\nm=n\n", 18), "[S]k=v|m=n|"}),
    [](const auto& info) { return std::string(info.param.name); });

// Section and key names match only with exact case, so "Key" and "s" fall back to "d". FindKey
// with section index -1 gives -1, and a missing section gives -1 for GetKeyCount and nullptr for
// GetKeys.
TEST(IniFileLoad, CaseSensitiveLookup) {
  TempDir dir;
  C_CLIniFile ini(dir.Write("t.ini", "[S]\nkey=1\n").c_str());
  ASSERT_TRUE(ini.Load());
  EXPECT_STREQ(ini.GetString("S", "key", "d"), "1");
  EXPECT_STREQ(ini.GetString("S", "Key", "d"), "d");
  EXPECT_STREQ(ini.GetString("s", "key", "d"), "d");
  EXPECT_EQ(ini.FindKey(-1, "key"), -1);
  EXPECT_EQ(ini.GetKeyCount("S"), 1);
  EXPECT_EQ(ini.GetKeyCount("missing"), -1);
  EXPECT_EQ(ini.GetKeys("missing"), nullptr);
}

// Values just under, at and well past 2048 characters must come back whole. The check on "next"
// shows that the rest of a long line was not read as a line of its own.
TEST(IniFileLoad, LinesLongerThanTheReadBufferStayWhole) {
  TempDir dir;
  for (size_t length : {2046u, 2047u, 2048u, 5000u}) {
    const std::string value(length, 'x');
    C_CLIniFile ini(dir.Write("long.ini", "[S]\nk=" + value + "\nnext=1\n").c_str());
    ASSERT_TRUE(ini.Load());
    EXPECT_EQ(std::string(ini.GetString("S", "k", "")), value) << length;
    EXPECT_STREQ(ini.GetString("S", "next", ""), "1") << length;
  }
}

// A second Load adds [B] after [A] instead of replacing the model. Clear empties both the sections
// and the comment groups but keeps the file name that was set last.
TEST(IniFileLoad, LoadAddsToTheModelUntilCleared) {
  TempDir dir;
  C_CLIniFile ini(dir.Write("a.ini", "[A]\na=1\n").c_str());
  ASSERT_TRUE(ini.Load());
  ini.SetFileName(dir.Write("b.ini", "[B]\nb=2\n").c_str());
  ASSERT_TRUE(ini.Load());
  EXPECT_EQ(DumpModel(ini), "[A]a=1|[B]b=2|");
  ini.Clear();
  EXPECT_EQ(DumpModel(ini), "");
  EXPECT_TRUE(ini.GetCommentGroups().empty());
  EXPECT_EQ(std::string(ini.GetFileName()), dir.Path("b.ini"));
}

// LoadText merges like Load. The repeated [A] overwrites a and appends c, and "c=4" is read
// without a final newline. Loading "" changes nothing. "; tail" and "; more" end up in one group
// of two lines.
TEST(IniFileLoad, LoadTextAddsToTheModelLikeLoad) {
  TempDir dir;
  C_CLIniFile ini(dir.Write("a.ini", "[A]\na=1\n; tail\n").c_str());
  ASSERT_TRUE(ini.Load());
  ini.LoadText("; more\n[B]\nb=2\n[A]\na=3\nc=4");
  EXPECT_EQ(DumpModel(ini), "[A]a=3|c=4|[B]b=2|");
  ini.LoadText("");
  EXPECT_EQ(DumpModel(ini), "[A]a=3|c=4|[B]b=2|");
  ASSERT_EQ(ini.GetCommentGroups().size(), 1u);
  EXPECT_EQ(ini.GetCommentGroups()[0].lines.GetSize(), 2);
}

TEST(IniFileLoad, MissingFileFails) {
  TempDir dir;
  C_CLIniFile ini(dir.Path("none.ini").c_str());
  EXPECT_FALSE(ini.Load());
  EXPECT_STREQ(ini.GetLastError(), "File is not exist.");
}

// A folder exists but holds no readable text: Load fails as for a file that
// cannot be opened, whether the OS refuses the open or only the reads.
TEST(IniFileLoad, FolderIsNotAFile) {
  // LoadText fills the model before the failing Load, so the final dump shows that a failed Load
  // leaves existing sections untouched.
  TempDir dir;
  C_CLIniFile ini(dir.Root().string().c_str());
  ini.LoadText("[A]\na=1\n");
  EXPECT_FALSE(ini.Load());
  EXPECT_STREQ(ini.GetLastError(), "Unable to open ini file.");
  // What the model held before is all it holds.
  EXPECT_EQ(DumpModel(ini), "[A]a=1|");
}

// Each group's position is (section index, number of keys already read in that section). "; before
// b" follows one key, giving (0, 1), and "; tail of A" follows two keys, giving (0, 2). The
// comment after the repeated [A] header is expected at (1, 1), the position after B's single key.
TEST(IniFileLoad, CommentPositions) {
  TempDir dir;
  C_CLIniFile ini(dir.Write("c.ini",
                            "; top\n[A]\n; before a\na=1\n; before b\n; second\nb=2\n; tail of A\n"
                            "[B]\nx=1\n[A]\n; after repeat\n")
                      .c_str());
  ASSERT_TRUE(ini.Load());
  const auto& groups = ini.GetCommentGroups();
  ASSERT_EQ(groups.size(), 4u);
  struct Expected { uint32_t section, key; int lines; const char* first; };
  const Expected expected[] = {{0, 0, 2, "; top"}, {0, 1, 2, "; before b"}, {0, 2, 1, "; tail of A"},
                               {1, 1, 1, "; after repeat"}};
  // "; top" and "; before a" share position (0, 0).
  EXPECT_STREQ(groups[0].lines.GetAt(1), "; before a");
  // Groups are searched in any order, because only their positions and contents are pinned, not
  // their order in the list.
  for (const Expected& e : expected) {
    bool found = false;
    for (const auto& g : groups) {
      if (g.sectionIndex == e.section && g.keyIndex == e.key && g.lines.GetSize() == e.lines &&
          std::string(g.lines.GetAt(0)) == e.first) {
        found = true;
      }
    }
    EXPECT_TRUE(found) << e.first;
  }
}

}  // namespace
