// The evaluator on the test program run on the 8051 core: values of every
// kind compared with what the program computed, locals in registers, in the
// overlay and on a reentrant function's stack, writes seen by the program,
// and what the link cannot reach reported as such.
#include <gtest/gtest.h>

#include "cdebug/Evaluator.h"
#include "simulated_target.h"

namespace morvid::cdebug {
namespace {

using testing::SimulatedTarget;

// The fixture runs the simulated test program to its "done" marker before each test and keeps the
// frame of that stop, so every test sees the finished program's globals.
class EvaluatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here skips the test body, so no test evaluates against a program that did
    // not reach its marker.
    ASSERT_TRUE(target_.RunToMarker("done"));
    frame_ = target_.Stop();
  }
  // Evaluates against the stop's frame, in natural format by default. A failure comes back in the
  // Shown result, not as a test failure.
  Shown Print(const std::string& expression, Format format = Format::kNatural) {
    return evaluator_.Evaluate(expression, frame_, format);
  }
  // Like Print, but a failed evaluation is also a test failure. The result is flattened to the
  // one-line text that the cases compare.
  std::string Text(const std::string& expression, Format format = Format::kNatural) {
    const Shown shown = Print(expression, format);
    EXPECT_FALSE(shown.failed) << expression << ": " << shown.text;
    return FlatText(shown);
  }
  uint16_t AddressOf(const std::string& name) {
    const sdccsymbols::Symbol* symbol = target_.Program().SymbolByName(name);
    EXPECT_NE(symbol, nullptr) << name;
    // Yields 0 for a missing symbol or one without an address, after recording a failure, so the
    // callers' address arithmetic still runs.
    return symbol != nullptr && symbol->address ? *symbol->address : 0;
  }

  SimulatedTarget target_;
  // Declared after target_, and members are built in declaration order, so the target and its
  // program exist before the evaluator takes them.
  Evaluator evaluator_{&target_.Program(), target_};
  Frame frame_;
};

TEST_F(EvaluatorTest, GlobalsOfEveryTypeShowWhatTheProgramComputed) {
  char xp[32], gp[32], element[32];
  // Pointers print as a cast of an address, so the expected texts are built from symbol addresses:
  // xp holds far_pt's address in xdata, and gp is expected to show origin's address as idata.
  std::snprintf(xp, sizeof xp, "(xdata*) 0x%04x", AddressOf("far_pt"));
  std::snprintf(gp, sizeof gp, "(idata*) 0x%04x", AddressOf("origin"));
  // table holds 2-byte ints, so &table[3] lies 3 * 2 = 6 bytes past table.
  std::snprintf(element, sizeof element, "(xdata*) 0x%04x", AddressOf("table") + 3 * 2);
  // Worked values from main follow. origin.y = -4 is 0xfffc, or 65532 unsigned. big[299 - i] = i
  // puts 7 at big[292] and 0 at big[299]. uw.b[0] is 0x34, the low byte of 0x1234. data:0x81 reads
  // SP, which must equal the frame's SP. An empty expected text marks a case that is not checked
  // here.
  const struct {
    const char* expression;
    Format format;
    std::string expected;
  } cases[] = {
      {"origin", Format::kNatural, "{x = 3, y = -4, tag = 65 'A'}"},
      {"origin.y", Format::kHex, "0xfffc"},
      {"origin.y", Format::kUnsigned, "65532"},
      {"far_pt.y", Format::kNatural, "-1000"},
      {"table", Format::kNatural, "{0, 11, 22, 33, 44, 55, 66, 77}"},
      {"table[5]", Format::kNatural, "55"},
      {"big[299]", Format::kNatural, "0 '\\0'"},
      {"big[292]", Format::kUnsigned, "7"},
      {"total", Format::kNatural, "123511"},  // 123456 + sum_r(4) + scale(6, 7)
      {"counter_l", Format::kNatural, "-5"},
      {"ratio", Format::kNatural, "1.5"},
      {"letter", Format::kNatural, "122 'z'"},
      {"delta", Format::kNatural, "-7 '\\xf9'"},
      {"delta", Format::kHex, "0xf9"},
      {"letter", Format::kChar, "122 'z'"},
      {"xp", Format::kNatural, xp},
      {"gp", Format::kNatural, gp},
      {"*xp", Format::kNatural, "{x = 1000, y = -1000, tag = 0 '\\0'}"},
      {"xp->y", Format::kNatural, "-1000"},
      {"gp->tag", Format::kNatural, "65 'A'"},
      {"(*gp).x", Format::kNatural, "3"},
      {"&table[3]", Format::kNatural, element},
      {"*&table[3]", Format::kNatural, "33"},
      {"uw.w", Format::kHex, "0x1234"},
      {"uw.b[0]", Format::kHex, "0x34"},
      {"uw.b", Format::kNatural, "{52 '4', 18 '\\x12'}"},
      {"message", Format::kNatural, "{104 'h', 105 'i', 0 '\\0'}"},
      {"paged", Format::kNatural, "90 'Z'"},
      {"fixed_bit", Format::kNatural, "1"},
      {"P1", Format::kHex, "0x0e"},  // 0x0c, then led (P1.1) set
      {"led", Format::kNatural, "1"},
      {"packed.low", Format::kNatural, "5"},
      {"packed.mid", Format::kNatural, "9"},
      {"xdata:0x2000", Format::kNatural, ""},
      {"data:0x81", Format::kUnsigned, std::to_string(frame_.sp)},
      {"total == 123511", Format::kNatural, "1"},
      {"origin.y < 0", Format::kNatural, "1"},
      {"letter != 'z'", Format::kNatural, "0"},
      {"ratio >= 1.5", Format::kNatural, "1"},
      {"-origin.y", Format::kNatural, "4"},
  };
  for (const auto& c : cases) {
    // xdata:0x2000 is outside what the target serves, so it has no value to compare; it is tested
    // as a refusal instead.
    if (c.expected.empty()) continue;
    EXPECT_EQ(Text(c.expression, c.format), c.expected) << c.expression;
  }
}

// With a limit of 4, the 300-byte big shows its first four bytes (zero, since main fills only 292
// to 299) and reports 300 - 4 = 296 omitted.
TEST_F(EvaluatorTest, BigArraysShowTheirFirstElementsAndCountTheRest) {
  evaluator_.SetElementLimit(4);
  const Shown big = Print("big");
  ASSERT_FALSE(big.failed) << big.text;
  EXPECT_EQ(big.children.size(), 4u);
  EXPECT_EQ(big.omitted, 296u);
  EXPECT_EQ(FlatText(big), "{0 '\\0', 0 '\\0', 0 '\\0', 0 '\\0'... (296 more)}");
}

// Each expression must fail, and its text must hold the reason. Examples: unreachable sits at
// xdata 0x2000, beyond the 0x1000 the target reads; table[8] is one past its 8 elements; a bit
// such as led has no byte address.
TEST_F(EvaluatorTest, WhatTheLinkCannotReachIsSaidNotShownAsZero) {
  const struct {
    const char* expression;
    const char* why;
  } cases[] = {
      {"unreachable", "not readable through the ICE"},
      {"xdata:0x2000", "not readable through the ICE"},
      {"flag", "no address in the debug file"},  // the linker locates no relocatable bit
      {"nosuch", "no symbol 'nosuch'"},
      {"table[8]", "outside"},
      {"*total", "is not a pointer"},
      {"origin.z", "has no member z"},
      {"&led", "a bit has no address"},
      {"table[", "expression is missing"},
      {"stack:0x10", "names no memory space"},
      {"total 5", "unexpected '5'"},
  };
  for (const auto& c : cases) {
    const Shown shown = Print(c.expression);
    EXPECT_TRUE(shown.failed) << c.expression << " showed " << shown.text;
    EXPECT_NE(shown.text.find(c.why), std::string::npos) << c.expression << ": " << shown.text;
  }
}

// Each write is checked in the core's memory. total is 4 bytes with its low byte first, so 5
// leaves bytes 1 to 3 zero. The value -2 lands in table[3], at table + 6 and + 7, as 0xFE and
// 0xFF. gp->x = -1 sets origin's first byte to 0xFF and leaves y at offset 2.
TEST_F(EvaluatorTest, WritesPutTheTypesBytesInTheVariablesSpace) {
  std::string error;
  ASSERT_TRUE(evaluator_.Assign("total", "5", frame_, &error)) << error;
  ASSERT_TRUE(evaluator_.Assign("table[3]", "-2", frame_, &error)) << error;
  ASSERT_TRUE(evaluator_.Assign("gp->x", "-1", frame_, &error)) << error;
  ASSERT_TRUE(evaluator_.Assign("ratio", "2.25", frame_, &error)) << error;
  ASSERT_TRUE(evaluator_.Assign("packed.mid", "3", frame_, &error)) << error;
  ASSERT_TRUE(evaluator_.Assign("fixed_bit", "0", frame_, &error)) << error;
  ASSERT_TRUE(evaluator_.Assign("xp", "&table[1]", frame_, &error)) << error;
  ASSERT_TRUE(evaluator_.Assign("letter", "'q'", frame_, &error)) << error;
  core8051::Cpu8051& cpu = target_.Cpu();
  const uint16_t total = AddressOf("total");
  EXPECT_EQ(cpu.ReadDirect(total), 5);
  EXPECT_EQ(cpu.ReadDirect(total + 1) | cpu.ReadDirect(total + 2) | cpu.ReadDirect(total + 3), 0);
  EXPECT_EQ(cpu.ReadXdata(AddressOf("table") + 6), 0xFE);
  EXPECT_EQ(cpu.ReadXdata(AddressOf("table") + 7), 0xFF);
  EXPECT_EQ(cpu.ReadDirect(AddressOf("origin")), 0xFF);
  EXPECT_EQ(cpu.ReadDirect(AddressOf("origin") + 2), 0xFC);  // y untouched
  // packed keeps low in bits 0 to 2 and mid in bits 3 to 6, so mid = 3 with low = 5 gives 5 | 24 =
  // 29.
  EXPECT_EQ(cpu.ReadDirect(AddressOf("packed")), 5 | (3 << 3));
  // Bit address 0x05 lies in byte 0x20 at bit 5, so the mask 0x20 selects it.
  EXPECT_EQ(cpu.ReadDirect(0x20) & 0x20, 0);  // bit 5
  EXPECT_EQ(Text("ratio"), "2.25");
  // xp now points at table[1], so its struct takes x = table[1] = 11 and y = table[2] = 22. Its
  // tag is the byte at table + 6, the low byte of table[3], which the write above set to 0xFE.
  EXPECT_EQ(Text("*xp"), "{x = 11, y = 22, tag = 254 '\\xfe'}");
  EXPECT_EQ(Text("letter"), "113 'q'");
  EXPECT_EQ(Text("origin"), "{x = -1, y = -4, tag = 65 'A'}");
}

// Each refused write must return false with its reason. The later reads show that message and
// origin kept the values main gave them.
TEST_F(EvaluatorTest, RefusedWritesSayWhyAndChangeNothing) {
  const struct {
    const char* lvalue;
    const char* why;
  } cases[] = {
      {"message[0]", "not writable through the ICE: code is written by download"},
      {"unreachable", "not writable through the ICE"},
      {"paged", "pdata is read-only through the driver"},
      {"origin", "only a scalar can be set"},
      {"5", "not something that can be assigned to"},
      {"flag", "no address in the debug file"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(evaluator_.Assign(c.lvalue, "1", frame_, &error)) << c.lvalue;
    EXPECT_NE(error.find(c.why), std::string::npos) << c.lvalue << ": " << error;
  }
  EXPECT_EQ(Text("message"), "{104 'h', 105 'i', 0 '\\0'}");
  EXPECT_EQ(Text("origin"), "{x = 3, y = -4, tag = 65 'A'}");
}

// The scale_call stop comes before that line runs. Both writes therefore feed the call that
// follows: scale returns 42 plus the new origin.x, which is added to the new total.
TEST(EvaluatorRun, AValueSetAtAStopIsWhatTheProgramGoesOnWith) {
  SimulatedTarget target;
  Evaluator evaluator(&target.Program(), target);
  ASSERT_TRUE(target.RunToMarker("scale_call"));
  std::string error;
  ASSERT_TRUE(evaluator.Assign("total", "1000", target.Stop(), &error)) << error;
  ASSERT_TRUE(evaluator.Assign("origin.x", "-50", target.Stop(), &error)) << error;
  ASSERT_TRUE(target.RunToMarker("done"));
  EXPECT_EQ(FlatText(evaluator.Evaluate("total", target.Stop())), "992");  // 1000 + 6 * 7 - 50
}

// At sum_r's return line with n = 4, the loop has left acc = 0 + 1 + 2 + 3 = 6 and k = 4. Listing
// the locals reads no SFR byte.
TEST(EvaluatorLocals, ReentrantFunctionLocalsOnTheStackAndInRegisters) {
  SimulatedTarget target;
  Evaluator evaluator(&target.Program(), target);
  ASSERT_TRUE(target.RunToMarker("sum_r"));
  const Frame frame = target.Stop();
  const std::vector<Shown> locals = evaluator.Locals(frame);
  std::string all;
  for (const Shown& local : locals) all += local.name + "=" + FlatText(local) + ";";
  EXPECT_EQ(all, "n=4;acc=6;k=4 '\\x04';");
  // The internal RAM once, the stack in idata once, the prologue's code once.
  EXPECT_LE(evaluator.LastReads(), 3u);
  EXPECT_EQ(target.sfrBytes, 0u);

  std::string error;
  // The new acc = 100 on the reentrant stack is what sum_r returns from: 100 + 4 = 104. total then
  // becomes 123456 + 104 + 45 = 123605.
  ASSERT_TRUE(evaluator.Assign("acc", "100", frame, &error)) << error;
  EXPECT_EQ(FlatText(evaluator.Evaluate("acc", frame)), "100");
  EXPECT_EQ(evaluator.Condition("acc == 100", frame, &error), std::optional<bool>(true)) << error;
  ASSERT_TRUE(target.RunToMarker("done"));
  EXPECT_EQ(FlatText(evaluator.Evaluate("total", target.Stop())), "123605");  // sum_r returned 104
}

// For mix_r(-100, 3), b must be found below the frame pointer. m = -100 * 3 = -300 is what main
// then stores in mixed.
TEST(EvaluatorLocals, AReentrantFunctionsStackParameterIsBelowItsFramePointer) {
  SimulatedTarget target;
  Evaluator evaluator(&target.Program(), target);
  ASSERT_TRUE(target.RunToMarker("mix_r"));
  EXPECT_EQ(FlatText(evaluator.Evaluate("b", target.Stop())), "3 '\\x03'");
  EXPECT_EQ(FlatText(evaluator.Evaluate("m", target.Stop())), "-300");
  ASSERT_TRUE(target.RunToMarker("done"));
  EXPECT_EQ(FlatText(evaluator.Evaluate("mixed", target.Stop())), "-300");
}

// prod lives in registers, so its address depends on the bank that PSW selects. The bytes 0x39 and
// 0x05 at 0x16 and 0x17, low byte first, read as 0x0539 = 1337. Writing -2 must go to bank 2 only.
TEST(EvaluatorLocals, RegisterLocalsFollowTheBankInPsw) {
  SimulatedTarget target;
  Evaluator evaluator(&target.Program(), target);
  ASSERT_TRUE(target.RunToMarker("scale"));
  Frame frame = target.Stop();
  std::string error;
  EXPECT_EQ(FlatText(evaluator.Evaluate("prod", frame)), "42");
  EXPECT_EQ(FlatText(evaluator.Evaluate("b", frame)), "7");  // the overlay
  // The same registers in bank 2 (PSW 0x10): r6, r7 at data 0x16, 0x17.
  frame.psw = 0x10;
  target.Cpu().WriteDirect(0x16, 0x39);
  target.Cpu().WriteDirect(0x17, 0x05);
  EXPECT_EQ(FlatText(evaluator.Evaluate("prod", frame)), "1337");
  ASSERT_TRUE(evaluator.Assign("prod", "-2", frame, &error)) << error;
  EXPECT_EQ(target.Cpu().ReadDirect(0x16), 0xFE);
  EXPECT_EQ(target.Cpu().ReadDirect(0x17), 0xFF);
  EXPECT_EQ(target.Cpu().ReadDirect(0x06), 42);  // bank 0 untouched
}

// LastReads counts the reads of the latest evaluation: one per window of whole variables. xp->y
// needs two, because the pointer must be read before the xdata it points to. total and origin.x,
// both in internal RAM, need one. SFR bytes are read only when an SFR is named.
TEST_F(EvaluatorTest, OneStopReadsEachWindowOnceAndSfrsOnlyWhenNamed) {
  target_.reads = 0;
  const Shown origin = Print("origin");
  EXPECT_EQ(evaluator_.LastReads(), 1u);
  const Shown table = Print("table");
  EXPECT_EQ(evaluator_.LastReads(), 1u);
  ASSERT_FALSE(table.failed);
  std::string error;
  // The pointer in internal RAM, then the struct it points to in xdata.
  EXPECT_EQ(evaluator_.Condition("xp->y == -1000", frame_, &error), std::optional<bool>(true)) << error;
  EXPECT_EQ(evaluator_.LastReads(), 2u);
  EXPECT_EQ(evaluator_.Condition("total > origin.x", frame_, &error), std::optional<bool>(true)) << error;
  EXPECT_EQ(evaluator_.LastReads(), 1u);
  EXPECT_EQ(target_.sfrBytes, 0u);
  EXPECT_EQ(evaluator_.Condition("P1 == 0x0e", frame_, &error), std::optional<bool>(true)) << error;
  EXPECT_EQ(target_.sfrBytes, 1u);
  // A condition must yield a number. A struct gives no answer (nullopt) rather than false, with
  // the reason in error.
  EXPECT_EQ(evaluator_.Condition("origin", frame_, &error), std::nullopt);
  EXPECT_NE(error.find("not a number"), std::string::npos) << error;
}

// StorageOf names the space, address and size. table is 8 two-byte ints, 16 bytes in xdata.
// origin.y is 2 bytes at offset 2 in data. A comparison names no storage.
TEST_F(EvaluatorTest, StorageOfNamesTheBytesOfAVariable) {
  std::string error;
  const std::optional<Storage> table = evaluator_.StorageOf("table", frame_, &error);
  ASSERT_TRUE(table) << error;
  EXPECT_EQ(table->space, kSpaceXdata);
  EXPECT_EQ(table->address, AddressOf("table"));
  EXPECT_EQ(table->size, 16u);
  const std::optional<Storage> member = evaluator_.StorageOf("origin.y", frame_, &error);
  ASSERT_TRUE(member) << error;
  EXPECT_EQ(member->space, kSpaceData);
  EXPECT_EQ(member->address, AddressOf("origin") + 2);
  EXPECT_EQ(member->size, 2u);
  EXPECT_FALSE(evaluator_.StorageOf("total == 1", frame_, &error));
}

}  // namespace
}  // namespace morvid::cdebug
