// The s51 output parser on canned console text: register blocks, the PC from
// the disassembly line, and dumps whose ASCII column looks like hex digits.
#include <gtest/gtest.h>

#include <string>

#include "s51_runner.h"

namespace morvid::differential {
namespace {

// The PC of 0000 comes from the disassembly line after the blank line, and the values after ACC=,
// B=, PSW=, SP and DPTR= give the expected state in FormatState order.
const char* const kBlockAfterReset =
    "info registers\n"
    "     R0 R1 R2 R3 R4 R5 R6 R7\n"
    "     01 02 03 04 05 06 07 08\n"
    "@R0 00 .  ACC= 0x3d  61 =  B= 0x42\n"
    "@R1 00 .  PSW= 0x81 CY=1 AC=0 OV=0 P=1\n"
    "SP 0x07 -> 00 00 00 00 00 00 00 00\n"
    "   DPTR= 0x1234 @DPTR= 0x00   0 .\n"
    "\n"
    "0x0000    <.reset>:\n"
    "0x0000    02 00 06 LJMP   0x0006 <.label$0>\n";

// The Stop at line comes before the header and the F line after the disassembly, so the PC of 0006
// must come from the first non-blank line after the block.
const char* const kBlockAfterStep =
    "step\n"
    "Stop at 0x000006: (109) stepped 24 ticks\n"
    "     R0 R1 R2 R3 R4 R5 R6 R7\n"
    "     00 00 00 00 00 00 00 ff\n"
    "@R0 00 .  ACC= 0x00   0 .  B= 0x00\n"
    "@R1 00 .  PSW= 0x18 CY=0 AC=0 OV=0 P=0\n"
    "SP 0x09 -> 00 00 00 00 00 00 00 00\n"
    "   DPTR= 0x0000 @DPTR= 0x00   0 .\n"
    "0x0006  ? 75 81 08 MOV    0x81 <SP>,#0x08\n"
    "F 0x000006\n";

std::string IramDump() {
  // Bytes 0x61 0x62 print as "ab" in the ASCII column: only the next row's
  // address tells that the row holds two bytes.
  std::string text = "dump iram 0 0xff\n0x00 61 62 ab\n";
  // Rows start at 0x02 and 0x81 with 127 bytes each and end exactly at 0xFF; the 0x02 of the first
  // such row is what limits the row at 0x00 to two bytes.
  for (unsigned row = 0; row < 254; row += 127) {
    char line[16];
    std::snprintf(line, sizeof line, "0x%02x", row + 2);
    text += line;
    for (unsigned k = 0; k < 127; ++k) text += " 00";
    text += " ...\n";
  }
  return text;
}

std::string XramDump(std::uint8_t last) {
  std::string text = "dump xram 0 0xffff\n";
  // One 16-byte row per address up to kXramSize, all zero except the byte at 0xFFFF, which carries
  // last so the end of the dump can be checked.
  for (unsigned address = 0; address < kXramSize; address += 16) {
    char line[16];
    std::snprintf(line, sizeof line, "0x%04x", address);
    text += line;
    for (unsigned k = 0; k < 16; ++k) {
      char byte[8];
      std::snprintf(byte, sizeof byte, " %02x", address + k == 0xFFFF ? last : 0);
      text += byte;
    }
    text += " ................\n";
  }
  return text + "quit\n";
}

TEST(S51Parser, ReadsRegisterBlocksAndDumps) {
  const std::string output = std::string(kBlockAfterReset) + kBlockAfterStep + IramDump() + XramDump(0x77);
  S51Result result;
  std::string error;
  // One step means the reset block plus one step block, which gives two states.
  ASSERT_TRUE(ParseS51Output(output, 1, result, error)) << error;
  ASSERT_EQ(result.states.size(), 2u);
  EXPECT_EQ(FormatState(result.states[0]), "0000 3d 42 81 07 1234 01 02 03 04 05 06 07 08");
  EXPECT_EQ(FormatState(result.states[1]), "0006 00 00 18 09 0000 00 00 00 00 00 00 00 ff");
  EXPECT_EQ(result.iram[0], 0x61);
  EXPECT_EQ(result.iram[1], 0x62);
  EXPECT_EQ(result.iram[2], 0x00);
  EXPECT_EQ(result.xram[0xFFFF], 0x77);
}

TEST(S51Parser, RejectsOutputWithTooFewSteps) {
  const std::string output = std::string(kBlockAfterReset) + IramDump() + XramDump(0);
  S51Result result;
  std::string error;
  // Asks for one step when only the reset block is present.
  EXPECT_FALSE(ParseS51Output(output, 1, result, error));
  EXPECT_NE(error.find("expected 2"), std::string::npos) << error;
}

TEST(S51Parser, RejectsMissingOrShortDump) {
  S51Result result;
  std::string error;
  EXPECT_FALSE(ParseS51Output(std::string(kBlockAfterReset) + XramDump(0), 0, result, error));
  EXPECT_NE(error.find("internal RAM"), std::string::npos) << error;
  // The row at 0x00 is followed by one at 0x04, so it must hold four bytes, but it has only two.
  std::string shortDump = std::string(kBlockAfterReset) + "dump iram 0 0xff\n0x00 00 00\n0x04 00\n" + XramDump(0);
  EXPECT_FALSE(ParseS51Output(shortDump, 0, result, error));
}

}  // namespace
}  // namespace morvid::differential
