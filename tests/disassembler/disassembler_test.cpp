// The disassembler on hand-made instructions: one exact text per operand kind,
// every opcode of the table, bytes missing, and code names.
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "core8051/disassembler.h"
#include "core8051/opcode_table.h"

namespace morvid::core8051 {
namespace {

// The expected target is nullopt for instructions with no fixed jump or call address, such as JMP
// @A+DPTR.
struct TextCase {
  const char* name;
  std::uint16_t at;
  std::vector<std::uint8_t> code;
  const char* text;
  std::optional<std::uint16_t> target;
};

// Gives GoogleTest the case name to print instead of the struct's raw bytes.
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

// A relative target is the next pc plus the signed offset. At 0x0100, SJMP 0x10 goes to
// 0x0102+0x10 = 0x0112. At 0xFFFD, 0xFFFF+5 wraps to 0x0004, and 0x80 is -128, so 0x0302-0x80 =
// 0x0282. AJMP at 0x07FE keeps the top bits of the next pc 0x0800, adds opcode bits 0x21>>5 = 1 as
// 0x100, and adds 0x23, giving 0x0923. A RAM bit n is byte 0x20+n/8, so 0x7F is 0x2F.7.
const TextCase kTextCases[] = {
    {"no_operand", 0x0000, {0x00}, "NOP", std::nullopt},
    {"register_operands", 0x0000, {0xCB}, "XCH A,R3", std::nullopt},
    {"indirect_register", 0x0000, {0xE3}, "MOVX A,@R1", std::nullopt},
    {"jump_through_dptr_has_no_fixed_target", 0x0000, {0x73}, "JMP @A+DPTR", std::nullopt},
    {"code_through_pc", 0x0000, {0x83}, "MOVC A,@A+PC", std::nullopt},
    {"immediate", 0x0000, {0x74, 0x05}, "MOV A,#0x05", std::nullopt},
    {"immediate16", 0x0000, {0x90, 0x12, 0x34}, "MOV DPTR,#0x1234", std::nullopt},
    {"direct_ram", 0x0000, {0xF5, 0x30}, "MOV 0x30,A", std::nullopt},
    {"direct_named_sfr", 0x0000, {0xC0, 0xE0}, "PUSH ACC", std::nullopt},
    {"direct_sfr_without_name", 0x0000, {0xF5, 0xC0}, "MOV 0xC0,A", std::nullopt},
    {"direct_then_immediate", 0x0000, {0x75, 0x81, 0x60}, "MOV SP,#0x60", std::nullopt},
    {"direct_to_direct_encodes_source_first", 0x0000, {0x85, 0x30, 0x90}, "MOV P1,0x30", std::nullopt},
    {"direct_to_direct_sfrs", 0x0000, {0x85, 0xE0, 0xF0}, "MOV B,ACC", std::nullopt},
    {"bit_in_ram", 0x0000, {0xD2, 0x07}, "SETB 0x20.7", std::nullopt},
    {"bit_in_last_ram_byte", 0x0000, {0xB2, 0x7F}, "CPL 0x2F.7", std::nullopt},
    {"bit_of_sfr", 0x0000, {0xC2, 0xE7}, "CLR ACC.7", std::nullopt},
    {"bit_to_port", 0x0000, {0x92, 0x90}, "MOV P1.0,C", std::nullopt},
    {"complemented_bit", 0x0000, {0xA0, 0x0B}, "ORL C,/0x21.3", std::nullopt},
    {"relative_forward", 0x0100, {0x80, 0x10}, "SJMP 0x0112", 0x0112},
    {"relative_to_itself", 0x0200, {0x80, 0xFE}, "SJMP 0x0200", 0x0200},
    {"relative_wraps_past_top", 0xFFFD, {0x80, 0x05}, "SJMP 0x0004", 0x0004},
    {"relative_backward_most", 0x0300, {0x50, 0x80}, "JNC 0x0282", 0x0282},
    {"register_then_relative", 0x0400, {0xDA, 0xFE}, "DJNZ R2,0x0400", 0x0400},
    {"bit_then_relative", 0x0100, {0x20, 0xD7, 0x03}, "JB PSW.7,0x0106", 0x0106},
    {"ram_bit_then_relative", 0x0100, {0x10, 0x00, 0xFD}, "JBC 0x20.0,0x0100", 0x0100},
    {"immediate_then_relative", 0x0100, {0xB4, 0x0A, 0x02}, "CJNE A,#0x0A,0x0105", 0x0105},
    {"indirect_immediate_relative", 0x0100, {0xB7, 0x07, 0x00}, "CJNE @R1,#0x07,0x0103", 0x0103},
    {"direct_then_relative", 0x0100, {0xB5, 0xF0, 0x80}, "CJNE A,B,0x0083", 0x0083},
    {"djnz_direct", 0x0100, {0xD5, 0x30, 0xFD}, "DJNZ 0x30,0x0100", 0x0100},
    {"addr11_uses_page_of_next_pc", 0x07FE, {0x21, 0x23}, "AJMP 0x0923", 0x0923},
    {"addr11_page_bits_from_opcode", 0x1000, {0xF1, 0xFF}, "ACALL 0x17FF", 0x17FF},
    {"addr16", 0x0000, {0x02, 0xAB, 0xCD}, "LJMP 0xABCD", 0xABCD},
    {"long_call", 0x0000, {0x12, 0x00, 0x62}, "LCALL 0x0062", 0x0062},
};

class ExactText : public ::testing::TestWithParam<TextCase> {};

// The length is asserted, not just expected, so the byte loop never indexes past what was decoded.
TEST_P(ExactText, Matches) {
  const TextCase& c = GetParam();
  const auto in = Disassemble(c.code.data(), c.code.size(), c.at);
  ASSERT_TRUE(in.has_value());
  EXPECT_EQ(in->text, c.text);
  EXPECT_EQ(in->address, c.at);
  ASSERT_EQ(in->length, c.code.size());
  for (std::size_t i = 0; i < c.code.size(); ++i) EXPECT_EQ(in->bytes[i], c.code[i]) << "byte " << i;
  EXPECT_EQ(in->target, c.target);
}

// Each instance is named after its case, so names must stay unique and be valid test-name
// identifiers.
INSTANTIATE_TEST_SUITE_P(OperandKinds, ExactText, ::testing::ValuesIn(kTextCases),
                         [](const ::testing::TestParamInfo<TextCase>& info) { return info.param.name; });

// Every opcode takes the table's length, keeps the table's mnemonic, fills
// every placeholder, and its text depends on exactly the operand bytes the
// length covers.
TEST(EveryOpcode, LengthAndOperandBytesFollowTheTable) {
  // Matches any operand template word left unsubstituted, or a '[' from a template.
  const std::regex placeholder(R"(\b(addr11|addr16|rel|direct|data|data16|bit)\b|\[)");
  for (unsigned op = 0; op < 0x100; ++op) {
    SCOPED_TRACE("opcode " + std::to_string(op));
    const OpcodeInfo& info = kOpcodeTable[op];
    const auto opcode = static_cast<std::uint8_t>(op);
    // base carries operand bytes 0x11 and 0x22. otherB1 changes only the first operand byte and
    // otherB2 only the second, so a text change shows which bytes the decoder reads.
    const std::array<std::uint8_t, 3> base{opcode, 0x11, 0x22};
    const std::array<std::uint8_t, 3> otherB1{opcode, 0x33, 0x22};
    const std::array<std::uint8_t, 3> otherB2{opcode, 0x11, 0x44};
    const auto in = Disassemble(base.data(), base.size(), 0x1000);
    ASSERT_TRUE(in.has_value());
    EXPECT_EQ(in->length, info.length);
    const std::string tmpl = info.mnemonic;
    // Only the mnemonic, the word before the first space, is compared with the table's template.
    EXPECT_EQ(in->text.substr(0, in->text.find(' ')), tmpl.substr(0, tmpl.find(' ')));
    EXPECT_FALSE(std::regex_search(in->text, placeholder)) << in->text;

    const auto b1 = Disassemble(otherB1.data(), otherB1.size(), 0x1000);
    const auto b2 = Disassemble(otherB2.data(), otherB2.size(), 0x1000);
    ASSERT_TRUE(b1.has_value() && b2.has_value());
    EXPECT_EQ(b1->text != in->text, info.length >= 2) << in->text << " / " << b1->text;
    EXPECT_EQ(b2->text != in->text, info.length == 3) << in->text << " / " << b2->text;

    // Exactly the instruction's bytes are enough; one fewer is not.
    EXPECT_TRUE(Disassemble(base.data(), info.length, 0x1000).has_value());
    // For a one-byte opcode this asks for a zero-byte buffer, which must also be refused.
    EXPECT_FALSE(Disassemble(base.data(), info.length - 1u, 0x1000).has_value());
  }
}

// Names every code address as an offset from a symbol "start" at 0x0100.
class FromStart : public SymbolNamer {
 public:
  // Addresses below 0x0100 get no name, so the disassembler must fall back to hex. 0x012A, for
  // example, becomes start+42.
  std::optional<CodeName> NameCode(std::uint16_t address) const override {
    if (address < kStart) return std::nullopt;
    return CodeName{"start", static_cast<std::uint16_t>(address - kStart)};
  }
  static constexpr std::uint16_t kStart = 0x0100;
};

TEST(CodeNames, TargetsAreNamedOtherOperandsNot) {
  const FromStart names;
  struct Case {
    std::vector<std::uint8_t> code;
    std::uint16_t at;
    const char* text;
  };
  // SJMP at 0x0120 with offset 2 reaches 0x0124, which is start+36. ACALL 0x31 at 0x0000 takes
  // page bits 001 and gives 0x0110, start+16. JB at 0x0200 with offset 0 reaches 0x0203,
  // start+259. The DPTR and direct immediates equal to 0x0100 and 0x01 must stay numbers, since
  // only code targets are named.
  const Case cases[] = {
      {{0x12, 0x01, 0x00}, 0x0000, "LCALL start"},
      {{0x02, 0x01, 0x2A}, 0x0000, "LJMP start+42"},
      {{0x80, 0x02}, 0x0120, "SJMP start+36"},
      {{0x31, 0x10}, 0x0000, "ACALL start+16"},
      {{0x12, 0x00, 0x80}, 0x0000, "LCALL 0x0080"},  // the namer has no name
      {{0x20, 0x07, 0x00}, 0x0200, "JB 0x20.7,start+259"},
      {{0x90, 0x01, 0x00}, 0x0000, "MOV DPTR,#0x0100"},
      {{0x75, 0x30, 0x01}, 0x0000, "MOV 0x30,#0x01"},
  };
  for (const Case& c : cases) {
    const auto in = Disassemble(c.code.data(), c.code.size(), c.at, &names);
    ASSERT_TRUE(in.has_value());
    EXPECT_EQ(in->text, c.text);
  }
}

// 0xC0 has no name although it is in SFR space. A bit from 0x80 up sits in SFR byte n & 0xF8 and
// falls back to hex when that byte is unnamed. A lower bit n sits in RAM byte 0x20+n/8, so 0x3A is
// 0x27.2.
TEST(Names, SfrsAndBits) {
  EXPECT_EQ(SfrName(0xD0), "PSW");
  EXPECT_EQ(SfrName(0x99), "SBUF");
  EXPECT_EQ(SfrName(0xC0), std::nullopt);
  EXPECT_EQ(SfrName(0x30), std::nullopt);
  EXPECT_EQ(BitName(0x00), "0x20.0");
  EXPECT_EQ(BitName(0x3A), "0x27.2");
  EXPECT_EQ(BitName(0xAF), "IE.7");
  EXPECT_EQ(BitName(0xC1), "0xC0.1");
}

}  // namespace
}  // namespace morvid::core8051
