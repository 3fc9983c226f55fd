// The command line's argument texts: numbers (decimal, or hexadecimal after
// 0x; a leading zero is not octal), memory ranges within the reach of their
// space (no wrap onto the register banks, no reads of external data the
// driver does not transfer, no writes it ignores or refuses) and --timeout.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "args/Parsing.h"
#include "hostlink/MemorySpaces.h"
#include "morvid_records.h"

namespace morvid::cli {
namespace {

TEST(CliArguments, NumbersAreDecimalOrHexadecimalOnly) {
  struct Case {
    const char* text;
    bool accepted;
    uint32_t value;
  };
  const Case cases[] = {
      {"0", true, 0},           {"100", true, 100},
      {"0100", true, 100},      {"010", true, 10},  // a leading zero is decimal, never octal
      {"08", true, 8},          {"0x100", true, 0x100},
      {"0X1f", true, 0x1f},     {"0x0100", true, 0x100},
      {"4294967295", true, UINT32_MAX}, {"0xffffffff", true, UINT32_MAX},
      {"4294967296", false, 0}, {"0x100000000", false, 0},
      {"", false, 0},           {"0x", false, 0},
      {"0b101", false, 0},      {"08x", false, 0},
      {"0o17", false, 0},       {"12h", false, 0},
      {"1e3", false, 0},        {"-1", false, 0},
      {"+1", false, 0},         {" 1", false, 0},
      {"1 ", false, 0},         {"0xg", false, 0},
      {"0x-1", false, 0},       {"ff", false, 0},
  };
  for (const Case& c : cases) {
    uint32_t value = 12345;
    EXPECT_EQ(ParseNumber(c.text, &value), c.accepted) << '"' << c.text << '"';
    if (c.accepted) {
      EXPECT_EQ(value, c.value) << c.text;
    }
  }
}

TEST(CliArguments, MemoryRangeTextAndAddresses) {
  MemoryRange range;
  std::string error;
  ASSERT_TRUE(ParseMemoryRange("xdata:0100:16", true, &range, &error)) << error;
  EXPECT_EQ(range.space, MORVID_SPACE_XDATA);
  EXPECT_EQ(range.address, 100);
  EXPECT_EQ(range.length, 16u);
  ASSERT_TRUE(ParseMemoryRange("idata:0x80", false, &range, &error)) << error;
  EXPECT_EQ(range.address, 0x80);
  for (const char* bad : {"xdata:0x10", "xdata:0x10:0", "xdata:0x10000:1", "flash:0:1", "xdata:017x:1", "xdata"}) {
    EXPECT_FALSE(ParseMemoryRange(bad, true, &range, &error)) << bad;
  }
  EXPECT_FALSE(ParseMemoryRange("xdata:0:1", false, &range, &error));
}

TEST(CliArguments, RangesStayInsideWhatTheDriverReaches) {
  struct Case {
    const char* space;
    uint32_t address, length;
    bool write;
    uint32_t codeBytes;
    bool accepted;
    const char* errorNames;  // part of the refusal: the space's limit
  };
  constexpr uint32_t kAll = host::kMappedCodeBytes;
  const Case cases[] = {
      // Internal RAM and SFRs end at 0xff: one past wraps onto R0.
      {"data", 0x00, 0x100, false, kAll, true, ""},
      {"data", 0xff, 1, true, kAll, true, ""},
      {"data", 0x100, 4, false, kAll, false, "0x00-0xff"},
      {"data", 0xfe, 4, false, kAll, false, "0x00-0xff"},
      {"idata", 0x100, 1, true, kAll, false, "0x00-0xff"},
      {"idata", 0x00, 0x101, false, kAll, false, "0x00-0xff"},
      {"pdata", 0x00, 0x100, false, kAll, true, ""},
      {"pdata", 0x80, 0x81, false, kAll, false, "0x00-0xff"},
      {"pdata", 0x00, 1, true, kAll, false, "read-only"},
      // External data: two windows, a range inside one of them.
      {"xdata", 0x0000, 0x1000, false, kAll, true, ""},
      {"xdata", 0x4000, 0x100, true, kAll, true, ""},
      {"xdata", 0x0ff0, 0x20, false, kAll, false, "0x0000-0x0fff or 0x4000-0x40ff"},
      {"xdata", 0x3f80, 0x100, false, kAll, false, "0x4000-0x40ff"},
      {"xdata", 0x1000, 1, true, kAll, false, "0x0000-0x0fff"},
      {"xdata", 0x40ff, 2, false, kAll, false, "0x4000-0x40ff"},
      {"xdata", 0xfff0, 0x20, false, kAll, false, "0x4000-0x40ff"},
      // Code: the chip's flash (6 KB here), else what the driver maps; never written.
      {"code", 0x0000, 0x8000, false, kAll, true, ""},
      {"code", 0x7fff, 2, false, kAll, false, "0x0000-0x7fff"},
      {"code", 0x17ff, 1, false, 0x1800, true, ""},
      {"code", 0x1800, 1, false, 0x1800, false, "0x0000-0x17ff"},
      {"code", 0x0000, 1, true, kAll, false, "download"},
  };
  for (const Case& c : cases) {
    uint8_t space = 0;
    ASSERT_TRUE(host::ParseSpace(c.space, &space)) << c.space;
    std::string error;
    const bool accepted = host::CheckReach(space, c.address, c.length, c.write, c.codeBytes, &error);
    const std::string what = std::string(c.write ? "write " : "read ") + c.space + ":" + std::to_string(c.address) +
                             ":" + std::to_string(c.length);
    EXPECT_EQ(accepted, c.accepted) << what << ": " << error;
    if (!c.accepted) {
      EXPECT_NE(error.find(c.errorNames), std::string::npos) << what << ": " << error;
    }
  }
}

TEST(CliArguments, TimeoutFromAMillisecondToADay) {
  for (const char* good : {"0.001", "0.0015", "1", "30", "86400", "1e3"}) {
    EXPECT_EQ(TimeoutProblem(good), "") << good;
  }
  for (const char* bad : {"0", "0.0004", "0.000999", "-1", "86400.5", "1e9", "nan", "inf", "", "1s", "x"}) {
    EXPECT_NE(TimeoutProblem(bad), "") << bad;
  }
  EXPECT_EQ(TimeoutMilliseconds(0.001), 1u);
  EXPECT_EQ(TimeoutMilliseconds(0.0015), 2u);
  EXPECT_EQ(TimeoutMilliseconds(86400), 86400000u);
}

}  // namespace
}  // namespace morvid::cli
