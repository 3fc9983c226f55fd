// The expression grammar: what each form parses to, and the reasons bad
// text is refused with.
#include <gtest/gtest.h>

#include "Expression.h"
#include "Placement.h"

namespace morvid::cdebug {
namespace {

// A compact rendering of the tree: (op left right).
std::string Tree(const Node& node) {
  // sub renders a child with a leading space, or nothing for a null child, so every node prints as
  // its op followed by space-separated children.
  auto sub = [](const std::unique_ptr<Node>& n) { return n != nullptr ? " " + Tree(*n) : std::string(); };
  switch (node.kind) {
    case Node::Kind::kName: return node.text;
    case Node::Kind::kInteger: return std::to_string(node.integer);
    case Node::Kind::kReal: return "real";
    // A raw address prints as its numeric space code and its offset, both in decimal, so
    // xdata:0x100 becomes 1:256.
    case Node::Kind::kRawAddress: return std::to_string(node.space) + ":" + std::to_string(node.integer);
    case Node::Kind::kMember: return "(." + sub(node.left) + " " + node.text + ")";
    case Node::Kind::kArrow: return "(->" + sub(node.left) + " " + node.text + ")";
    case Node::Kind::kIndex: return "([]" + sub(node.left) + sub(node.right) + ")";
    case Node::Kind::kDeref: return "(*" + sub(node.left) + ")";
    case Node::Kind::kAddressOf: return "(&" + sub(node.left) + ")";
    case Node::Kind::kNegate: return "(-" + sub(node.left) + ")";
    case Node::Kind::kCompare: return "(" + node.text + sub(node.left) + sub(node.right) + ")";
  }
  // Reached only for a kind that the switch does not name.
  return "?";
}

// The cases show binding: postfix ., -> and [] bind tighter than prefix * and &, so *p.q[2]
// dereferences the indexed member. A minus after a comparison becomes its own negate node.
// Characters become their codes ('c' is 99). A real literal keeps no value in the tree.
TEST(Expression, FormsParseToTheirTrees) {
  const struct {
    const char* text;
    const char* tree;
  } cases[] = {
      {"total", "total"},
      {"0x1F", "31"},
      {"'A'", "65"},
      {"'\\n'", "10"},
      {"xdata:0x100", "1:256"},
      {"data : 0x81", "240:129"},
      {"p->next->x", "(-> (-> p next) x)"},
      {"*p.q[2]", "(* ([] (. p q) 2))"},
      {"&table[i]", "(& ([] table i))"},
      {"(*p).x", "(. (* p) x)"},
      {"count == 7", "(== count 7)"},
      {"a[1]<=-3", "(<= ([] a 1) (- 3))"},
      {"x >= 'c'", "(>= x 99)"},
      {"r != 1.5", "(!= r real)"},
  };
  for (const auto& c : cases) {
    std::string error;
    const std::unique_ptr<Node> node = ParseExpression(c.text, &error);
    ASSERT_NE(node, nullptr) << c.text << ": " << error;
    EXPECT_EQ(Tree(*node), c.tree) << c.text;
  }
}

// Each text must fail to parse, giving a null result and the reason. A second comparison, or any
// operator other than a comparison after a complete operand, is reported with the remaining text
// quoted.
TEST(Expression, BadTextIsRefusedWithTheReason) {
  const struct {
    const char* text;
    const char* why;
  } cases[] = {
      {"", "an expression is missing"},
      {"a[1", "missing ']'"},
      {"(a", "missing ')'"},
      {"a.", "a member name must follow"},
      {"a->3", "a member name must follow"},
      {"far:0x10", "names no memory space"},
      {"xdata:0x10000", "bad address"},
      {"12ab", "bad number"},
      {"'x", "unterminated character literal"},
      {"a == b == c", "unexpected '== c'"},
      {"a + 1", "unexpected '+ 1'"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_EQ(ParseExpression(c.text, &error), nullptr) << c.text;
    EXPECT_NE(error.find(c.why), std::string::npos) << c.text << ": " << error;
  }
}

// The frame pointer is the address that is pushed and then loaded from SP (0x81), which here is
// 0x08.
TEST(Placement, FramePointerFromTheReentrantPrologue) {
  // PUSH 0x08; MOV 0x08,SP; INC SP
  EXPECT_EQ(FramePointerFromPrologue({0xC0, 0x08, 0x85, 0x81, 0x08, 0x05, 0x81}), std::optional<uint8_t>(0x08));
  // MOV A,0x81 and a MOV into another address after a PUSH are no frame set-up.
  EXPECT_EQ(FramePointerFromPrologue({0xE5, 0x81, 0xC0, 0x10, 0x85, 0x81, 0x11}), std::nullopt);
  // A lone RET (0x22) holds no frame set-up at all.
  EXPECT_EQ(FramePointerFromPrologue({0x22}), std::nullopt);
}

// Bit addresses below 0x80 map to byte 0x20 + bit / 8, at index bit % 8 (0x0F gives 0x21, bit 7).
// From 0x80 up, the byte is the bit address with its low three bits cleared (0x91 gives 0x90, bit
// 1).
TEST(Placement, BitsAndRegisters) {
  const struct {
    uint16_t bit;
    uint16_t byte;
    uint8_t index;
  } bits[] = {{0x00, 0x20, 0}, {0x05, 0x20, 5}, {0x0F, 0x21, 7}, {0x7F, 0x2F, 7}, {0x91, 0x90, 1}, {0xE7, 0xE0, 7}};
  for (const auto& b : bits) {
    const Place place = BitPlace(b.bit);
    EXPECT_EQ(place.address, b.byte) << b.bit;
    EXPECT_EQ(place.bit, b.index) << b.bit;
  }
  // r0 to r7 lie at the bank base PSW & 0x18 plus the register number, so PSW 0x08 puts r7 at
  // 0x0F.
  EXPECT_EQ(RegisterAddress("r0", 0x00), std::optional<uint16_t>(0x00));
  EXPECT_EQ(RegisterAddress("r7", 0x08), std::optional<uint16_t>(0x0F));
  EXPECT_EQ(RegisterAddress("r3", 0x18 | 0x81), std::optional<uint16_t>(0x1B));  // other PSW bits ignored
  // Any name other than r0 to r7 gives no address.
  EXPECT_EQ(RegisterAddress("a", 0), std::nullopt);
  EXPECT_EQ(RegisterAddress("r8", 0), std::nullopt);
}

}  // namespace
}  // namespace morvid::cdebug
