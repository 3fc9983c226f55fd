// The writers refuse names and values a saved file would not give back, and
// keep everything that does read back.
#include <gtest/gtest.h>

#include <string>

#include "fileutil/IniFile.h"
#include "model_dump.h"
#include "temp_dir.h"

namespace {

const std::string kStored = "[Main]\nkey=1\n[[x=2\n\n";

struct Entry {
  const char* label;
  std::string section;
  std::string key;
  std::string value;
};
void PrintTo(const Entry& e, std::ostream* os) { *os << e.label; }

// Each of these is refused both as a new entry and as an overwrite, and the
// file saved afterwards is the one that was loaded.
class RefusedWrite : public ::testing::TestWithParam<Entry> {};

TEST_P(RefusedWrite, LeavesModelAndFileUnchanged) {
  const Entry& e = GetParam();
  TempDir dir;
  const std::string path = dir.Write("t.ini", kStored);
  C_CLIniFile ini(path.c_str());
  ASSERT_TRUE(ini.Load());
  const std::string before = DumpModel(ini);

  EXPECT_FALSE(ini.WriteString(e.section.c_str(), e.key.c_str(), e.value.c_str(), true));
  EXPECT_FALSE(ini.WriteString(e.section.c_str(), e.key.c_str(), e.value.c_str(), false));
  EXPECT_EQ(DumpModel(ini), before);
  ASSERT_TRUE(ini.Save());
  EXPECT_EQ(ReadText(path), kStored);
}

INSTANTIATE_TEST_SUITE_P(
    IniFile, RefusedWrite,
    ::testing::Values(
        Entry{"SectionEmpty", "", "k", "v"}, Entry{"SectionLineFeed", "Ma\nin", "k", "v"},
        Entry{"SectionCarriageReturn", "Ma\rin", "k", "v"}, Entry{"SectionEndMark", "Ma\x1ain", "k", "v"},
        Entry{"SectionLeadingBracket", "[Main", "k", "v"}, Entry{"SectionTrailingBracket", "Main]", "k", "v"},
        Entry{"KeyEmpty", "Main", "", "v"}, Entry{"KeyEquals", "Main", "a=b", "v"},
        Entry{"KeyLineFeed", "Main", "a\nb", "v"}, Entry{"KeyCarriageReturn", "Main", "a\rb", "v"},
        Entry{"KeyEndMark", "Main", "a\x1a", "v"}, Entry{"KeyComment", "Main", ";key", "v"},
        Entry{"KeyLeadingBlank", "Main", " key", "v"}, Entry{"KeyTrailingTab", "Main", "key\t", "v"},
        Entry{"KeyAndValueFormHeader", "Main", "[x", "2]"}, Entry{"ValueLineFeed", "Main", "key", "1\n[Other]"},
        Entry{"ValueCarriageReturn", "Main", "key", "1\r2"}, Entry{"ValueEndMark", "Main", "key", "1\x1a"},
        Entry{"ValueLeadingBlank", "Main", "key", " 1"}, Entry{"ValueTrailingTab", "Main", "key", "1\t"}));

TEST(IniFileWriteRules, NumberWritersRefuseTheSameNames) {
  C_CLIniFile ini;
  EXPECT_FALSE(ini.WriteInt("", "k", 1, true));
  EXPECT_FALSE(ini.WriteUInt("S", "a=b", 1u, true));
  EXPECT_FALSE(ini.WriteDouble("S]", "k", 1.0, true));
  EXPECT_EQ(ini.GetSectionCount(), 0);
  EXPECT_FALSE(ini.WriteString(nullptr, "k", "v", true));
  EXPECT_FALSE(ini.WriteString("S", nullptr, "v", true));
  EXPECT_FALSE(ini.WriteString("S", "k", nullptr, true));
  EXPECT_EQ(ini.GetSectionCount(), 0);
}

// Characters that have a meaning at the start of a line, or in a header, are
// plain text where the reader does not look for them.
class AcceptedWrite : public ::testing::TestWithParam<Entry> {};

TEST_P(AcceptedWrite, ReadsBackAsWritten) {
  const Entry& e = GetParam();
  TempDir dir;
  const std::string path = dir.Path("t.ini");
  C_CLIniFile ini(path.c_str());
  ASSERT_TRUE(ini.WriteString(e.section.c_str(), e.key.c_str(), e.value.c_str(), true));
  ASSERT_TRUE(ini.Save());

  C_CLIniFile again(path.c_str());
  ASSERT_TRUE(again.Load());
  EXPECT_EQ(DumpModel(again), DumpModel(ini));
  EXPECT_EQ(std::string(again.GetString(e.section.c_str(), e.key.c_str(), "<missing>")), e.value);
}

INSTANTIATE_TEST_SUITE_P(
    IniFile, AcceptedWrite,
    ::testing::Values(Entry{"SectionWithEquals", "a=b", "k", "v"}, Entry{"SectionWithSemicolon", ";S", "k", "v"},
                      Entry{"SectionInnerBrackets", "a]b[c", "k", "v"}, Entry{"SectionOuterBlanks", " S ", "k", "v"},
                      Entry{"KeyInnerSemicolon", "S", "a;b", "v"}, Entry{"KeyInnerBrackets", "S", "a[b]", "v"},
                      Entry{"KeyLeadingBracket", "S", "[k", "v"}, Entry{"KeyLeadingBracketEmptyValue", "S", "[k]", ""},
                      Entry{"ValueWithEqualsAndComment", "S", "k", "a=b ; note"},
                      Entry{"ValueInBrackets", "S", "k", "[Other]"}, Entry{"ValueEmpty", "S", "k", ""},
                      Entry{"ValueInnerBlanks", "S", "k", "a \t b"}));

// Load keeps what a file holds, so an entry read from a file can always be
// rewritten with an ordinary value.
TEST(IniFileWriteRules, LoadedEntriesStayWritable) {
  TempDir dir;
  const std::string path = dir.Write("t.ini", "[ A ]\n[k = x]y\n;c\nk2 = a=b\n");
  C_CLIniFile ini(path.c_str());
  ASSERT_TRUE(ini.Load());
  ASSERT_EQ(DumpModel(ini), "[ A ][k=x]y|k2=a=b|");
  EXPECT_TRUE(ini.WriteString(" A ", "[k", "z", false));
  EXPECT_TRUE(ini.WriteString(" A ", "k2", "c", false));
  EXPECT_EQ(DumpModel(ini), "[ A ][k=z|k2=c|");
}

}  // namespace
