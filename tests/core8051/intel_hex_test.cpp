// Intel HEX reader: data with extended segment and linear addresses,
// rejection of malformed records with the line named, loading limits.
#include <string>

#include "core8051/intel_hex.h"
#include "cpu_fixture.h"

namespace morvid::core8051::test {
namespace {

TEST(IntelHex, ReadsDataAndExtendedAddresses) {
  // The type 02 record sets base 0x1000 << 4 = 0x10000, so the next data record at offset 0 lands
  // at 0x10000. Type 04 resets the base to 0. The CRLF, the blank line, the type 05 start address
  // and the text after type 01 add no segments, which leaves three.
  const auto r = ParseIntelHex(
      ":0300000002000AF1\r\n"
      "\n"
      ":020000021000EC\n"        // segment base 0x10000
      ":02000000AABB99\n"
      ":020000040000FA\n"        // linear base 0
      ":0400000500000000F7\n"    // start address: ignored
      ":01FFFF0042BF\n"
      ":00000001FF\n"
      "garbage after the end is ignored\n");
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(r.image.segments.size(), 3u);
  EXPECT_EQ(r.image.segments[0].address, 0x0000u);
  EXPECT_EQ(r.image.segments[0].bytes, (std::vector<std::uint8_t>{0x02, 0x00, 0x0A}));
  EXPECT_EQ(r.image.segments[1].address, 0x10000u);
  EXPECT_EQ(r.image.segments[2].address, 0xFFFFu);
  EXPECT_EQ(r.image.segments[2].bytes, std::vector<std::uint8_t>{0x42});
}

// A segment joins the previous block only when its address equals that block's end. 0x10 + 2 =
// 0x12 joins, the empty record at 0x13 adds nothing, and the gap to 0x20 starts a new block.
TEST(IntelHex, ContiguousBlocksJoinRecordsThatContinueOneAnother) {
  HexImage image;
  image.segments = {{0x0010, {1, 2}}, {0x0012, {3}}, {0x0013, {}}, {0x0020, {4}},
                    {0x0021, {5}},    {0x0000, {6}}, {0x0001, {7}}};
  const std::vector<HexSegment> blocks = ContiguousBlocks(image);
  ASSERT_EQ(blocks.size(), 3u);
  EXPECT_EQ(blocks[0].address, 0x0010u);
  EXPECT_EQ(blocks[0].bytes, (std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_EQ(blocks[1].address, 0x0020u);
  EXPECT_EQ(blocks[1].bytes, (std::vector<std::uint8_t>{4, 5}));
  // A record below the previous one starts a block of its own.
  EXPECT_EQ(blocks[2].address, 0x0000u);
  EXPECT_EQ(blocks[2].bytes, (std::vector<std::uint8_t>{6, 7}));
}

struct BadHex {
  const char* text;
  const char* message;
};

class IntelHexRejects : public ::testing::TestWithParam<BadHex> {};

TEST_P(IntelHexRejects, WithTheLineAndReason) {
  const auto r = ParseIntelHex(GetParam().text);
  EXPECT_FALSE(r.ok);
  // The expected message only has to occur within the error text. Line numbers count from 1 and
  // include blank lines.
  EXPECT_NE(r.error.find(GetParam().message), std::string::npos) << r.error;
}

INSTANTIATE_TEST_SUITE_P(
    Malformed, IntelHexRejects,
    ::testing::Values(
        BadHex{":0300000002000AF2\n:00000001FF\n", "line 1: checksum mismatch (record has 0xF2, expected 0xF1)"},
        BadHex{"\n:00000001FE\n", "line 2: checksum mismatch"},
        BadHex{"0300000002000AF1\n:00000001FF\n", "line 1: record does not start with ':'"},
        BadHex{":0300000002000AF\n", "line 1: odd number of hex digits"},
        BadHex{":03000000020G0AF1\n", "line 1: invalid hex digit"},
        BadHex{":0400000002000AF0\n", "line 1: record length does not match"},
        BadHex{":00000006FA\n", "line 1: unsupported record type 0x06"},
        BadHex{":0100000210ED\n", "line 1: extended address record must carry 2 bytes"},
        BadHex{":0300000002000AF1\n", "missing end-of-file record"},
        BadHex{"", "missing end-of-file record"}));

// The segment base puts data at 0x10000, past a 0x1000-byte flash, and the error must name that
// address in eight hex digits. Data at 0 fits a core of the default size.
TEST(IntelHex, LoadRefusesDataBeyondTheCodeSize) {
  const auto r = ParseIntelHex(":020000021000EC\n:02000000AABB99\n:00000001FF\n");
  ASSERT_TRUE(r.ok) << r.error;
  Cpu8051 small(0x1000);
  std::string error;
  EXPECT_FALSE(LoadHexImage(small, r.image, error));
  EXPECT_NE(error.find("0x00010000"), std::string::npos) << error;
  Cpu8051 full;
  const auto fits = ParseIntelHex(":02000000AABB99\n:00000001FF\n");
  ASSERT_TRUE(LoadHexImage(full, fits.image, error)) << error;
  EXPECT_EQ(full.ReadCode(1), 0xBB);
}

}  // namespace
}  // namespace morvid::core8051::test
