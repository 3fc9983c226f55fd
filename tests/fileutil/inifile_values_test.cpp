// Getters, writers, number conversion and the string list.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "fileutil/C_CLStringArray.h"
#include "fileutil/IniFile.h"
#include "fileutil/NumberText.h"

namespace {

// One row gives the stored text and the results expected from GetInt and GetUInt.
struct IntCase {
  const char* stored;
  int32_t asInt;
  uint32_t asUInt;
};
void PrintTo(const IntCase& c, std::ostream* os) { *os << '"' << c.stored << '"'; }

class IntConversionTable : public ::testing::TestWithParam<IntCase> {};

// The default 77 appears in no row, so every expected value comes from parsing the stored text
// rather than from the fallback.
TEST_P(IntConversionTable, GetIntAndGetUInt) {
  C_CLIniFile ini;
  ASSERT_TRUE(ini.WriteString("S", "k", GetParam().stored, true));
  EXPECT_EQ(ini.GetInt("S", "k", 77), GetParam().asInt) << GetParam().stored;
  EXPECT_EQ(ini.GetUInt("S", "k", 77u), GetParam().asUInt) << GetParam().stored;
}

// Worked rows: leading text is skipped, so "ab0x10" reads 0x10 = 16. A minus before hex is
// dropped, so "-0x10" gives 16. "4294967295" clamps to INT32_MAX for GetInt but fits GetUInt.
// "-16" wraps to 2^32 - 16 = 4294967280 for GetUInt. "-99999999999" gives INT32_MIN and
// UINT32_MAX. Empty or digit-free text gives 0.
INSTANTIATE_TEST_SUITE_P(
    IniFile, IntConversionTable,
    ::testing::Values(IntCase{"0x1F", 31, 31u}, IntCase{"\"12\"", 12, 12u}, IntCase{"ab0x10", 16, 16u},
                      IntCase{"12abc", 12, 12u}, IntCase{"4294967295", INT32_MAX, 4294967295u},
                      IntCase{"0xFFFFFFFF", INT32_MAX, 4294967295u}, IntCase{"-0x10", 16, 16u},
                      IntCase{"-16", -16, 4294967280u}, IntCase{"0X2a", 42, 42u}, IntCase{"\"  7\"", 7, 7u},
                      IntCase{"99999999999", INT32_MAX, UINT32_MAX}, IntCase{"-99999999999", INT32_MIN, UINT32_MAX},
                      IntCase{"-2147483648", INT32_MIN, 2147483648u}, IntCase{"0x1FFFFFFFF", INT32_MAX, UINT32_MAX},
                      IntCase{"0x0x10", 16, 16u}, IntCase{"abc", 0, 0u}, IntCase{"", 0, 0u},
                      IntCase{"\"0x\"\"01\"", 1, 1u}));

// A missing key or section returns the default. For GetString it returns the very pointer passed
// in, since EXPECT_EQ compares the addresses. GetDouble takes its default as text.
TEST(IniFileValues, DefaultsWhenMissing) {
  C_CLIniFile ini;
  ini.WriteString("S", "k", "1", true);
  EXPECT_EQ(ini.GetInt("S", "missing", -5), -5);
  EXPECT_EQ(ini.GetInt("T", "k", -5), -5);
  EXPECT_EQ(ini.GetUInt("S", "missing", 4294967295u), 4294967295u);
  const char* fallback = "fallback";
  EXPECT_EQ(ini.GetString("S", "missing", fallback), fallback);
  EXPECT_DOUBLE_EQ(ini.GetDouble("S", "missing", "2.5"), 2.5);
}

// With create false, a missing section or key is refused and nothing is created, but an existing
// key is overwritten in place and keeps its order. AddSection on an existing name returns true
// without adding a second one, so the count stays 2.
TEST(IniFileValues, WriteStringCreateFlag) {
  C_CLIniFile ini;
  EXPECT_FALSE(ini.WriteString("S", "a", "1", false));
  EXPECT_EQ(ini.FindSection("S"), -1);
  EXPECT_TRUE(ini.WriteString("S", "a", "1", true));
  EXPECT_FALSE(ini.WriteString("S", "b", "2", false));
  EXPECT_TRUE(ini.WriteString("S", "b", "2", true));
  EXPECT_TRUE(ini.WriteString("S", "a", "3", false));  // existing key: overwritten in place
  const C_CLStringArray* keys = ini.GetKeys("S");
  ASSERT_NE(keys, nullptr);
  ASSERT_EQ(keys->GetSize(), 2);
  EXPECT_STREQ(keys->GetAt(0), "a");
  EXPECT_STREQ(ini.GetString("S", "a", ""), "3");
  EXPECT_TRUE(ini.AddSection("S"));
  EXPECT_TRUE(ini.AddSection("T"));
  EXPECT_EQ(ini.GetSectionCount(), 2);
}

// Doubles are written in exponent form with six fraction digits, rounded: -12345.678 becomes
// -1.234568e+04.
TEST(IniFileValues, NumberWritersFormat) {
  C_CLIniFile ini;
  ASSERT_TRUE(ini.WriteInt("S", "i", -42, true));
  ASSERT_TRUE(ini.WriteUInt("S", "u", 4294967295u, true));
  ASSERT_TRUE(ini.WriteDouble("S", "d", 1.5, true));
  ASSERT_TRUE(ini.WriteDouble("S", "e", -12345.678, true));
  EXPECT_STREQ(ini.GetString("S", "i", ""), "-42");
  EXPECT_STREQ(ini.GetString("S", "u", ""), "4294967295");
  EXPECT_STREQ(ini.GetString("S", "d", ""), "1.500000e+00");
  EXPECT_STREQ(ini.GetString("S", "e", ""), "-1.234568e+04");
  EXPECT_FALSE(ini.WriteInt("T", "i", 1, false));
  EXPECT_DOUBLE_EQ(ini.GetDouble("S", "d", "0"), 1.5);
}

// Quotes are stripped before reading, text with no number gives 0.0 rather than the default "9",
// and "3.5volts" reads its leading 3.5.
TEST(IniFileValues, GetDoubleConversions) {
  C_CLIniFile ini;
  ini.WriteString("S", "quoted", "\"2.25\"", true);
  ini.WriteString("S", "junk", "abc", true);
  ini.WriteString("S", "prefix", "3.5volts", true);
  EXPECT_DOUBLE_EQ(ini.GetDouble("S", "quoted", "0"), 2.25);
  EXPECT_DOUBLE_EQ(ini.GetDouble("S", "junk", "9"), 0.0);
  EXPECT_DOUBLE_EQ(ini.GetDouble("S", "prefix", "0"), 3.5);
}

// The leading number is read as the C library reads a double: a complete
// mantissa before an unfinished exponent, the texts WriteDouble produces for
// infinities, hexadecimal, and values beyond the range of a double.
TEST(IniFileValues, GetDoubleReadsTheLeadingNumber) {
  struct Case {
    const char* stored;
    double expected;
  };
  // Compared exactly with EXPECT_EQ. "1e" stops before the unfinished exponent and gives 1.
  // "0x1p3" is 1 * 2^3 = 8. "1e400" overflows to HUGE_VAL, "1e-400" underflows to 0, and "+-3" has
  // no number, so gives 0.
  const Case cases[] = {{"1e", 1.0},           {"2.5e+", 2.5},      {"-4E-x", -4.0},  {"inf", HUGE_VAL},
                        {"-Infinity", -HUGE_VAL}, {"0x10", 16.0},   {"0x1p3", 8.0},   {"0xg", 0.0},
                        {"1e400", HUGE_VAL},   {"-1e400", -HUGE_VAL}, {"1e-400", 0.0}, {"0.000001e-400", 0.0},
                        {"+-3", 0.0},          {"\"\t-.5\"", -0.5},    {"7.", 7.0}};
  C_CLIniFile ini;
  for (const Case& c : cases) {
    ini.WriteString("S", "k", c.stored, true);
    EXPECT_EQ(ini.GetDouble("S", "k", "9"), c.expected) << c.stored;
  }
  ini.WriteString("S", "k", "nan", true);
  EXPECT_TRUE(std::isnan(ini.GetDouble("S", "k", "9")));

  // Infinities and values near the ends of the double range written by WriteDouble must read back
  // as the same value.
  for (double value : {HUGE_VAL, -HUGE_VAL, 1e300, -2.5e-300}) {
    ASSERT_TRUE(ini.WriteDouble("S", "w", value, true));
    EXPECT_DOUBLE_EQ(ini.GetDouble("S", "w", "9"), value) << ini.GetString("S", "w", "");
  }
}

// setlocale with nullptr only queries, so comparing before and after shows that SetFileName and
// the double conversions leave the process locale as it was.
TEST(IniFileValues, SetFileNameLeavesProcessLocaleAlone) {
  const std::string before = std::setlocale(LC_ALL, nullptr);
  C_CLIniFile ini;
  ini.SetFileName("some.ini");
  ini.WriteDouble("S", "d", 0.5, true);
  ini.GetDouble("S", "d", "0");
  EXPECT_EQ(std::string(std::setlocale(LC_ALL, nullptr)), before);
  EXPECT_STREQ(ini.GetFileName(), "some.ini");
}

// The base is fixed by the caller. In base 10, "0x10" reads "0" and stops at 'x'. In base 16,
// "FFFFFFFF" clamps to INT32_MAX as signed but is kept as unsigned. "-1" wraps to 0xFFFFFFFF for
// ToUInt32, and null input gives 0.
TEST(NumberText, BaseConversions) {
  EXPECT_EQ(ToInt32("1000", 16), 0x1000);
  EXPECT_EQ(ToInt32("0x10", 10), 0);
  EXPECT_EQ(ToInt32("FFFFFFFF", 16), INT32_MAX);
  EXPECT_EQ(ToUInt32("FFFFFFFF", 16), 0xFFFFFFFFu);
  EXPECT_EQ(ToUInt32("0x", 16), 0u);  // "0" then a non-digit
  EXPECT_EQ(ToInt32("-7", 10), -7);
  EXPECT_EQ(ToUInt32("-1", 10), 0xFFFFFFFFu);
  EXPECT_EQ(ToInt32(nullptr, 10), 0);
  EXPECT_EQ(ParseNumber(nullptr), 0);
}

// Find is case-sensitive and FindNoCase is not. GetAt outside 0..size-1 throws out_of_range with
// that message, and ElementAt returns a writable reference.
TEST(StringArray, SubscriptAndFind) {
  C_CLStringArray list;
  EXPECT_EQ(list.Add("Alpha"), 0);
  EXPECT_EQ(list.Add("beta"), 1);
  EXPECT_EQ(list.GetSize(), 2);
  EXPECT_EQ(list.Find("alpha"), -1);
  EXPECT_EQ(list.FindNoCase("alpha"), 0);
  EXPECT_EQ(list.FindNoCase("BETA"), 1);
  EXPECT_EQ(list.Find("beta"), 1);
  for (int bad : {-1, 2}) {
    try {
      list.GetAt(bad);
      ADD_FAILURE() << "no error for index " << bad;
    } catch (const std::out_of_range& error) {
      EXPECT_STREQ(error.what(), "invalid vector<T> subscript");
    }
  }
  list.ElementAt(1) = "gamma";
  EXPECT_STREQ(list.GetAt(1), "gamma");
  list.RemoveAll();
  EXPECT_EQ(list.GetSize(), 0);
}

}  // namespace
