/*
 * Tests how OptionBlock parses and formats its -S, -B and -O fields, whose defaults are 1, 115200
 * and 0x700 (1792).
 */
#include <gtest/gtest.h>

#include "OptionBlock.h"

namespace morvid {
namespace {

struct ParseCase {
  const char* text;
  int32_t s;
  int32_t b;
  uint32_t options;
};

TEST(OptionBlock, ParsesTheFieldsItRecognises) {
  // Malformed, lower-case or digitless fields keep their defaults. Signs are accepted, and an
  // overflowing value clamps to INT32_MAX.
  const ParseCase cases[] = {
      {"", 1, 115200, 0x700},
      {"-O7", 1, 115200, 7},
      {"-X5 -S3", 3, 115200, 0x700},
      {"-Oabc", 1, 115200, 0x700},
      {"-S2 -B9600 -O1799", 2, 9600, 1799},
      {"-s4 -o5", 1, 115200, 0x700},  // capital letters only
      {"--S7", 7, 115200, 0x700},      // the scan restarts after each "-"
      {"-S-12 -B+5", -12, 5, 0x700},
      {"-S99999999999", INT32_MAX, 115200, 0x700},
      {"-O", 1, 115200, 0x700},
  };
  for (const ParseCase& c : cases) {
    OptionBlock block;
    block.ParseOptionString("dev", c.text);
    const OptionValues values = block.Snapshot();
    EXPECT_EQ(values.s, c.s) << c.text;
    EXPECT_EQ(values.b, c.b) << c.text;
    EXPECT_EQ(values.downloadOptions, c.options) << c.text;
  }
}

TEST(OptionBlock, FormatRoundTripsAndDeviceNameIsBounded) {
  OptionBlock block;
  block.ParseOptionString(nullptr, "-S2 -B9600 -O1799");
  char buffer[64];
  block.FormatOptionString(buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "-S2 -B9600 -O1799");
  // A null option string restores all three defaults even after the earlier -S2.
  block.ParseOptionString("x", nullptr);
  block.FormatOptionString(buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "-S1 -B115200 -O1792");

  std::string longName(400, 'n');
  block.ParseOptionString(longName.c_str(), "");
  EXPECT_EQ(std::string(block.Snapshot().deviceName).size(), 259u);

  char tiny[8];
  // An 8-byte buffer holds 7 characters and the terminator.
  block.FormatOptionString(tiny, sizeof tiny);
  EXPECT_EQ(std::string(tiny), "-S1 -B1");
}

}  // namespace
}  // namespace morvid
