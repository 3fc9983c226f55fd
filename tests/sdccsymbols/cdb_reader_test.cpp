// The reader on small hand-written debug files: type chains, placements,
// scopes, the line table and what it does with records it cannot use.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "sdccsymbols/CdbReader.h"
#include "sdccsymbols/ImageCheck.h"

namespace {

using namespace sdccsymbols;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Feeds the text through an istringstream to LoadCdb, so each test exercises the stream path;
// LoadCdbText is compared against this path further down.
LoadOutcome Load(const std::string& text) {
  std::istringstream in(text);
  return LoadCdb(in);
}

// Records a non-fatal failure if the text gives no program or any record was skipped, printing the
// error or the skip messages, and then lets the test go on.
Program LoadOk(const std::string& text) {
  LoadOutcome outcome = Load(text);
  EXPECT_TRUE(outcome.program) << outcome.error;
  EXPECT_EQ(outcome.diagnostics.skipped, 0u) << ::testing::PrintToString(outcome.diagnostics.messages);
  // An empty Program stands in when loading failed, so the caller's later expectations fail
  // instead of dereferencing an empty optional.
  return outcome.program ? std::move(*outcome.program) : Program();
}

// Two modules in the shape the compiler and linker write them.
const char kTwoModules[] =
    "M:main\n"
    "F:Fmain$scale$0_0$0({2}DF,SI:S),C,0,0,0,0,0\n"
    "F:G$main$0_0$0({2}DF,SI:S),C,0,0,0,0,0\n"
    "T:Fmain$point[({0}S:S$x$0_0$0({2}SI:S),Z,0,0)({2}S:S$y$0_0$0({1}SC:S),Z,0,0)"
    "({3}S:S$flags$0_0$0({1}SB0$3:U),Z,0,0)({3}S:S$mode$0_0$0({1}SB3$2:U),Z,0,0)]\n"
    "T:Fmain$word_bytes[({0}S:S$word$0_0$0({2}SI:U),Z,0,0)({0}S:S$bytes$0_0$0({2}DA2d,SC:U),Z,0,0)]\n"
    "S:Fmain$total$0_0$0({4}SL:S),E,0,0\n"
    "S:G$origin$0_0$0({4}STpoint:S),E,0,0\n"
    "S:G$xpoint$0_0$0({2}DX,STpoint:S),E,0,0\n"
    "S:G$count$0_0$0({1}SC:U),E,0,0\n"
    "S:Lmain.scale$factor$1_0$4({1}SC:S),E,0,0\n"
    "S:Lmain.scale$value$1_0$4({2}SI:S),R,0,0,[r6,r7]\n"
    "S:Lmain.scale$scaled$1_0$5({2}SI:S),R,0,0,[r6,r7]\n"
    "S:Lmain.scale$count$2_0$6({2}SI:S),R,0,0,[]\n"
    "S:G$main$0_0$0({2}DF,SI:S),C,0,0\n"
    "M:shapes\n"
    "F:Fshapes$scale$0_0$0({2}DF,SV:S),C,0,0,0,0,0\n"
    "F:G$tick$0_0$0({2}DF,SV:S),C,0,0,1,3,2\n"
    "F:G$sum$0_0$0({2}DF,SL:S),Z,0,4,0,0,0\n"
    "S:Lshapes.sum$n$1_0$4({1}SC:U),R,0,0,[r7]\n"
    "S:Lshapes.sum$below$1_0$5({4}SL:S),B,1,-3\n"
    "S:Fshapes$total$0_0$0({2}SI:U),F,0,0\n"
    "T:Fshapes$point[({0}S:S$x$0_0$0({2}SI:S),Z,0,0)]\n"
    "L:Fmain$total$0_0$0:8\n"
    "L:G$origin$0_0$0:10\n"
    "L:G$count$0_0$0:1F\n"
    "L:Lmain.scale$factor$1_0$4:1C\n"
    "L:Fshapes$total$0_0$0:200\n"
    "L:A$main$192:62\n"
    "L:C$main.c$19$0_0$5:62\n"
    "L:Fmain$scale$0$0:62\n"
    "L:C$main.c$21$1_0$5:66\n"
    "L:C$main.c$22$1_0$5:78\n"
    "L:C$main.c$23$2_0$6:7E\n"
    "L:C$main.c$24$2_0$6:87\n"
    "L:C$main.c$26$1_0$5:89\n"
    "L:C$main.c$27$1_0$5:8D\n"
    "L:XFmain$scale$0$0:8D\n"
    "L:C$main.c$29$1_0$8:8E\n"
    "L:C$main.c$32$3_0$10:8E\n"
    "L:G$main$0$0:8E\n"
    "L:C$main.c$32$2_0$9:C1\n"
    "L:C$main.c$40$1_0$8:C7\n"
    "L:XG$main$0$0:D0\n"
    "L:C$src/shapes.c$5$0_0$5:179\n"
    "L:Fshapes$scale$0$0:179\n"
    "L:XFshapes$scale$0$0:180\n"
    "L:G$tick$0$0:181\n"
    "L:C$src/shapes.c$9$1_0$5:181\n"
    "L:XG$tick$0$0:190\n";

// Signedness is that of an integer base type; pointers and arrays carry it
// on their element or target.
struct ChainCase {
  // The text that goes between the parentheses of an S record, for example "{2}SI:U".
  const char* chain;
  TypeKind kind;
  uint32_t size;
  // Expected false for pointers, arrays, _Bool and bits even when the chain ends in ":S", as the
  // cases below show.
  bool isSigned;
  // Exact text Type::Describe must return; for "{8}SI:S" it is "long long", so the name follows
  // the size in braces and not only the letter.
  const char* description;
};

TEST(CdbTypeChain, EachChainGivesKindSizeSignAndDescription) {
  // "{24}DA3,SI:S" has no 'd' after the count and still loads as three 8-byte elements; "{1}:S"
  // has no base letter and is taken as _Bool.
  const ChainCase cases[] = {
      {"{1}SC:U", TypeKind::kChar, 1, false, "unsigned char"},
      {"{1}SC:S", TypeKind::kChar, 1, true, "signed char"},
      {"{2}SS:S", TypeKind::kShort, 2, true, "short"},
      {"{2}SI:U", TypeKind::kInt, 2, false, "unsigned int"},
      {"{4}SL:S", TypeKind::kLong, 4, true, "long"},
      {"{8}SI:S", TypeKind::kInt, 8, true, "long long"},
      {"{4}SF:S", TypeKind::kFloat, 4, true, "float"},
      {"{1}:S", TypeKind::kBool, 1, false, "_Bool"},
      {"{1}SB0$1:U", TypeKind::kBitField, 1, false, "__bit"},
      {"{1}SX:U", TypeKind::kSbit, 1, false, "__sbit"},
      {"{3}DG,SC:U", TypeKind::kPointer, 3, false, "unsigned char *"},
      {"{2}DX,STpoint:S", TypeKind::kPointer, 2, false, "__xdata struct point *"},
      {"{1}DD,SC:U", TypeKind::kPointer, 1, false, "__data unsigned char *"},
      {"{1}DP,SI:S", TypeKind::kPointer, 1, false, "__pdata int *"},
      {"{1}DI,SL:S", TypeKind::kPointer, 1, false, "__idata long *"},
      {"{2}DC,DF,SI:S", TypeKind::kPointer, 2, false, "__code int (*)()"},
      {"{2}DX,DC,SC:U", TypeKind::kPointer, 2, false, "__xdata __code unsigned char **"},
      {"{16}DA8d,SI:U", TypeKind::kArray, 16, false, "unsigned int [8]"},
      {"{6}DA2d,DA3d,SC:U", TypeKind::kArray, 6, false, "unsigned char [2][3]"},
      {"{24}DA3,SI:S", TypeKind::kArray, 24, false, "long long [3]"},
      {"{12}DA3d,STpoint:S", TypeKind::kArray, 12, false, "struct point [3]"},
      // Declarators alone point at void.
      {"{3}DG:U", TypeKind::kPointer, 3, false, "void *"},
      {"{2}DX,DG:U", TypeKind::kPointer, 2, false, "__xdata void **"},
      {"{2}DA2d:U", TypeKind::kArray, 2, false, "void [2]"},
  };
  for (const ChainCase& c : cases) {
    SCOPED_TRACE(c.chain);
    // Wraps the chain into a minimal file: module m and one global v placed with E and two zero
    // fields, so the single symbol is always v.
    const Program program = LoadOk(std::string("M:m\nS:G$v$0_0$0(") + c.chain + "),E,0,0\n");
    ASSERT_EQ(program.Symbols().size(), 1u);
    const Type& type = *program.Symbols()[0].type;
    EXPECT_EQ(type.kind, c.kind);
    EXPECT_EQ(type.size, c.size);
    EXPECT_EQ(type.isSigned, c.isSigned);
    EXPECT_EQ(type.Describe(), c.description);
  }
}

TEST(CdbTypeChain, ArraysAndPointersLeadToSizedElementsAndTargets) {
  // The three extra globals follow kTwoModules, so "STpoint" can refer to the point struct that
  // file defines.
  const Program program = LoadOk(std::string(kTwoModules) + "S:G$grid$0_0$0({6}DA2d,DA3d,SC:U),E,0,0\n"
                                                            "S:G$longs$0_0$0({24}DA3d,SI:S),E,0,0\n"
                                                            "S:G$points$0_0$0({12}DA3d,STpoint:S),E,0,0\n");
  // grid is {6}DA2d,DA3d,SC:U: two rows of three 1-byte chars, so each row is 3 bytes and 2 × 3 =
  // 6 in all.
  const Type& grid = *program.SymbolByName("grid")->type;
  ASSERT_EQ(grid.target->kind, TypeKind::kArray);
  EXPECT_EQ(grid.count, 2u);
  EXPECT_EQ(grid.target->count, 3u);
  EXPECT_EQ(grid.target->size, 3u);
  EXPECT_EQ(grid.target->target->size, 1u);
  // longs is {24}DA3d,SI:S: 24 bytes over 3 elements gives 8 bytes each.
  EXPECT_EQ(program.SymbolByName("longs")->type->target->size, 8u);
  // points is 12 bytes over 3 elements, 4 each, which matches the point struct's own size.
  EXPECT_EQ(program.SymbolByName("points")->type->target->size, 4u);
  // Signedness belongs to the base type.
  EXPECT_TRUE(program.SymbolByName("longs")->type->target->isSigned);
  EXPECT_FALSE(grid.target->target->isSigned);
  // A pointer's target struct is sized from the struct's members.
  const Type& xpoint = *program.SymbolByName("xpoint")->type;
  // The 'DX' declarator sets the pointer's space to external RAM.
  EXPECT_EQ(xpoint.pointerSpace, Space::kExternalRam);
  EXPECT_EQ(xpoint.target->kind, TypeKind::kStruct);
  // x is 2 bytes at offset 0, y 1 byte at offset 2, and flags and mode share one byte at offset 3,
  // so the struct takes 4 bytes.
  EXPECT_EQ(xpoint.target->size, 4u);
}

TEST(CdbStructs, MembersWithOffsetsBitFieldsAndUnions) {
  const Program program = LoadOk(kTwoModules);
  // Both modules define point; naming main selects its four-member version.
  const StructType* point = program.StructByName("point", "main");
  ASSERT_NE(point, nullptr);
  EXPECT_EQ(point->module, "main");
  EXPECT_EQ(point->size, 4u);
  EXPECT_FALSE(point->isUnion);
  ASSERT_EQ(point->members.size(), 4u);
  EXPECT_EQ(point->FindMember("y")->offset, 2u);
  EXPECT_EQ(point->FindMember("y")->type->kind, TypeKind::kChar);
  const Type& mode = *point->FindMember("mode")->type;
  // mode's chain "SB3$2" yields bit offset 3 and width 2 inside the byte at offset 3, next to
  // flags at bits 0 to 2.
  EXPECT_EQ(point->FindMember("mode")->offset, 3u);
  EXPECT_EQ(mode.kind, TypeKind::kBitField);
  EXPECT_EQ(mode.bitOffset, 3u);
  EXPECT_EQ(mode.bitWidth, 2u);
  EXPECT_EQ(point->FindMember("z"), nullptr);
  // The other module's struct of the same name is its own.
  EXPECT_EQ(program.StructByName("point", "shapes")->members.size(), 1u);

  // word_bytes is defined only in main, so the name alone is enough to find it.
  const StructType* words = program.StructByName("word_bytes");
  ASSERT_NE(words, nullptr);
  EXPECT_TRUE(words->isUnion);
  // Both members sit at offset 0 and take 2 bytes each, so the union is 2 bytes, not the 4 a sum
  // would give.
  EXPECT_EQ(words->size, 2u);
  EXPECT_EQ(words->FindMember("bytes")->type->Describe(), "unsigned char [2]");
}

TEST(CdbSymbols, SpacesAddressesRegistersAndStackOffsets) {
  const Program program = LoadOk(kTwoModules);
  // scale exists in both modules, so the module is passed to pick main's.
  const Function* scale = program.FunctionByName("scale", "main");
  ASSERT_NE(scale, nullptr);
  const Symbol* factor = program.SymbolByName("factor", scale);
  ASSERT_NE(factor, nullptr);
  EXPECT_EQ(factor->space, Space::kInternalRam);
  // 0x1C comes from the L record "Lmain.scale$factor$1_0$4:1C", which supplies the address missing
  // from the S record.
  EXPECT_EQ(factor->address, 0x1C);
  EXPECT_EQ(factor->module, "main");
  EXPECT_EQ(factor->function, "scale");

  // value is placed with R and the list [r6,r7], and no L record gives it an address.
  const Symbol* value = program.SymbolByName("value", scale);
  EXPECT_EQ(value->space, Space::kRegisters);
  EXPECT_THAT(value->registers, ElementsAre("r6", "r7"));
  // Not optimised away, since its register list is not empty; count's empty "[]" list is the
  // contrasting case.
  EXPECT_FALSE(value->OptimisedAway());
  EXPECT_FALSE(value->address);

  // Only one function is named sum, so no module is needed.
  const Function* sum = program.FunctionByName("sum");
  const Symbol* below = program.SymbolByName("below", sum);
  EXPECT_EQ(below->space, Space::kInternalStack);
  EXPECT_TRUE(below->onStack);
  // "B,1,-3" places below on the stack at offset -3, and sum's F record gives 4 as its stack size.
  EXPECT_EQ(below->stackOffset, -3);
  EXPECT_EQ(sum->stackSize, 4);

  const Function* tick = program.FunctionByName("tick");
  // tick's F record ends in "1,3,2": the interrupt flag, interrupt 3 and register bank 2.
  EXPECT_TRUE(tick->isInterrupt);
  EXPECT_EQ(tick->interruptNumber, 3u);
  EXPECT_EQ(tick->registerBank, 2u);
  // tick's chain is DF,SV, so its function type returns void.
  EXPECT_EQ(tick->type->target->kind, TypeKind::kVoid);

  // Function symbols are not variables.
  EXPECT_EQ(program.SymbolByName("main"), nullptr);
  // Eleven S records describe variables; the G$main S record has a function type and is left out.
  EXPECT_EQ(program.Symbols().size(), 11u);
}

TEST(CdbSymbols, LookupGoesFromLocalsToTheModuleToGlobals) {
  const Program program = LoadOk(kTwoModules);
  const Function* mainScale = program.FunctionByName("scale", "main");
  const Function* shapesScale = program.FunctionByName("scale", "shapes");
  ASSERT_NE(mainScale, nullptr);
  ASSERT_NE(shapesScale, nullptr);
  EXPECT_NE(mainScale, shapesScale);
  // Two static functions share the name: without a module it is ambiguous.
  EXPECT_EQ(program.FunctionByName("scale"), nullptr);
  // main is global, so asking from shapes finds the same function as asking with no module.
  EXPECT_EQ(program.FunctionByName("main", "shapes"), program.FunctionByName("main"));

  // Each module sees its own file-static total; globals see none.
  EXPECT_EQ(program.SymbolByName("total", mainScale)->address, 0x8);
  EXPECT_EQ(program.SymbolByName("total", shapesScale)->address, 0x200);
  // Fshapes$total was placed with F, which maps to external RAM.
  EXPECT_EQ(program.SymbolByName("total", shapesScale)->space, Space::kExternalRam);
  // Both totals are file-static, so with no function there is nothing to find.
  EXPECT_EQ(program.SymbolByName("total"), nullptr);
  // A local shadows the global of its name.
  EXPECT_EQ(program.SymbolByName("count", mainScale)->visibility, Visibility::kLocal);
  EXPECT_EQ(program.SymbolByName("count")->visibility, Visibility::kGlobal);

  // factor, value, scaled and count; shapes has no L-scoped symbols for its scale.
  EXPECT_EQ(program.LocalsOf(*mainScale).size(), 4u);
  EXPECT_TRUE(program.LocalsOf(*shapesScale).empty());
}

TEST(CdbSymbols, NestedBlockLocalsAreInScopeOnlyWhereTheirBlockRuns) {
  const Program program = LoadOk(kTwoModules);
  // count (level 2, block 6) belongs to lines 23..24 at 0x7E..0x88.
  const auto names = [&](uint16_t address) {
    std::vector<std::string> result;
    for (const Symbol* symbol : program.LocalsInScopeAt(address)) result.push_back(symbol->name);
    return result;
  };
  EXPECT_THAT(names(0x7D), ElementsAre("factor", "value", "scaled"));
  EXPECT_THAT(names(0x7E), ElementsAre("factor", "value", "scaled", "count"));
  EXPECT_THAT(names(0x88), ElementsAre("factor", "value", "scaled", "count"));
  EXPECT_THAT(names(0x89), ElementsAre("factor", "value", "scaled"));
  // 0x8E is main's first address, after scale's end at 0x8D, and main has no locals.
  EXPECT_TRUE(names(0x8E).empty());
  EXPECT_EQ(program.SymbolInScopeAt("count", 0x80)->visibility, Visibility::kLocal);
  EXPECT_TRUE(program.SymbolInScopeAt("count", 0x80)->OptimisedAway());
  // At 0x89 the block has ended, so the name falls back to the global count.
  EXPECT_EQ(program.SymbolInScopeAt("count", 0x89)->visibility, Visibility::kGlobal);
}

TEST(CdbLines, LineOfAnAddressAndAddressesOfALine) {
  const Program program = LoadOk(kTwoModules);
  // A line holds from its record's address until the next record; an empty value means no line is
  // expected there.
  struct { uint16_t address; std::optional<uint32_t> line; } cases[] = {
      {0x61, std::nullopt},  // before any function
      {0x62, 19}, {0x65, 19}, {0x66, 21}, {0x8D, 27},
      {0x8E, 32},  // two records at one address: the later one's code follows
      {0xC0, 32}, {0xC7, 40}, {0xD0, 40},
      {0xD1, std::nullopt},  // between functions
      {0x180, 5}, {0x181, 9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    const std::optional<SourceLine> line = program.LineAt(c.address);
    ASSERT_EQ(line.has_value(), c.line.has_value());
    if (line) {
      EXPECT_EQ(line->line, *c.line);
    }
  }
  EXPECT_EQ(program.LineAt(0x181)->file, "src/shapes.c");
  // Line 9 lies in tick, which has no line record of its own before 0x181.
  EXPECT_EQ(program.FunctionAt(0x181)->name, "tick");

  EXPECT_THAT(program.AddressesOfLine("main.c", 32), ElementsAre(0x8E, 0xC1));
  EXPECT_THAT(program.AddressesOfLine("main.c", 27), ElementsAre(0x8D));
  EXPECT_THAT(program.AddressesOfLine("main.c", 28), ElementsAre());
  // The bare name shapes.c matches the recorded src/shapes.c, but a different directory does not.
  EXPECT_THAT(program.AddressesOfLine("shapes.c", 5), ElementsAre(0x179));
  EXPECT_THAT(program.AddressesOfLine("src/shapes.c", 5), ElementsAre(0x179));
  EXPECT_THAT(program.AddressesOfLine("lib/shapes.c", 5), ElementsAre());

  ASSERT_EQ(program.Modules().size(), 2u);
  // Each module lists the source files named by its C records, in file order.
  EXPECT_THAT(program.Modules()[0].sourceFiles, ElementsAre("main.c"));
  EXPECT_THAT(program.Modules()[1].sourceFiles, ElementsAre("src/shapes.c"));
}

TEST(CdbImageCheck, EveryFunctionAndLineMustBeProgrammed) {
  const Program program = LoadOk(kTwoModules);
  // Ranges are inclusive pairs of first and last programmed address; one range over everything
  // leaves no gap.
  EXPECT_EQ(CheckAgainstImage(program, {{0x0000, 0x01FF}}), std::nullopt);
  // These two ranges cover exactly 0x62 to 0xD0 and 0x179 to 0x190, main's code and shapes' code,
  // so the ends count as covered.
  EXPECT_EQ(CheckAgainstImage(program, {{0x0062, 0x00D0}, {0x0179, 0x0190}}), std::nullopt);
  const std::optional<std::string> gap = CheckAgainstImage(program, {{0x0062, 0x00C6}, {0x00C8, 0x0190}});
  ASSERT_TRUE(gap);
  EXPECT_THAT(*gap, HasSubstr("main.c:40"));
  EXPECT_THAT(*gap, HasSubstr("0x00C7"));
  EXPECT_THAT(*gap, HasSubstr("belongs to another build"));
  // Stopping at 0x18F leaves out 0x190, tick's end, so the message names that function.
  EXPECT_THAT(CheckAgainstImage(program, {{0x0000, 0x018F}}).value_or(""), HasSubstr("function tick"));
}

// Each line is one bad record between two good ones: it is skipped and
// counted, and the good ones still load.
TEST(CdbMalformed, BadRecordsAreSkippedAndCounted) {
  // Each entry breaks a different field: record type, scope letters, numbers, type chain,
  // placement, register list, interrupt fields, struct layout or L record address.
  const char* bad[] = {
      "Q:whatever",
      "no colon at all",
      "M:",
      "S:G$v$0_0$0({2}SI:S)",
      "S:G$v$0_0$0({2}SI:S),E",
      "S:G$v$0_0$0({2}SI:S),Q,0,0",
      "S:G$v$0_0$0({2}SI:S),EE,0,0",
      "S:G$v$0_0$0({2}SI:S),R,0,0,[r6,",
      "S:G$v$0_0$0({2}SI:S),R,0,0,[r6,,r7]",
      "S:G$v$0_0$0({2}SI:X),E,0,0",
      "S:G$v$0_0$0(2}SI:S),E,0,0",
      "S:G$v$0_0$0({2}SQ:S),E,0,0",
      "S:G$v$0_0$0({2}SI,:S),E,0,0",
      "S:G$v$0_0$0({2}DZ,SI:S),E,0,0",
      "S:G$v$0_0$0({2}DAx,SI:S),E,0,0",
      "S:G$v$0_0$0({2}DA99999999999,SI:S),E,0,0",
      "S:G$v$0_0$0({1}SB30$9:U),H,0,0",
      "S:G$v$0_0$0({1}SB0$0:U),H,0,0",
      "S:G$v$0_0({2}SI:S),E,0,0",
      "S:G$v$0_0$0$9({2}SI:S),E,0,0",
      "S:G$$0_0$0({2}SI:S),E,0,0",
      "S:$v$0_0$0({2}SI:S),E,0,0",
      "S:G$v$0_x$0({2}SI:S),E,0,0",
      "S:G$v$0_0$({2}SI:S),E,0,0",
      "S:G$v$x$0({2}SI:S),E,0,0",
      "S:Gm$v$0_0$0({2}SI:S),E,0,0",
      "S:L$v$0_0$0({2}SI:S),E,0,0",
      "S:S$v$0_0$0({2}SI:S),Z,0,0",
      "S:G$v$0_0$0({2}SI:S",
      "S:G$v$0_0$0({2}SI:S),E,x,0",
      "F:G$f$0_0$0({2}SI:S),C,0,0,0,0,0",
      "F:Lm.g$f$0_0$0({2}DF,SI:S),C,0,0,0,0,0",
      "F:G$f$0_0$0({2}DF,SI:S),C,0,0,0,0,9",
      "T:Fm$pair",
      "T:Fm$pair[({0}S:S$a$0_0$0({1}SC:S),Z,0,0)",
      "T:Fm$pair[({0S:S$a$0_0$0({1}SC:S),Z,0,0)]",
      "T:Fm$pair[({0}S:S$a$0_0$0({1}SC:S),Z,0,0]",
      "T:Fm$pair[(x)]",
      "T:pair[]",
      "L:G$v$0_0$0",
      "L:G$v$0_0:10",
      "L:G$v$0_0$0$1:10",
      "L:G$v$0_0$0:xyz",
      "L:G$v$0_0$0:10000",
      "L:G$nobody$0_0$0:10",
      "L:XG$v$0_0$0:10",
      "L:C$m.c$5$1_0:10",
      "L:C$$5$1_0$2:10",
      "L:C$m.c$five$1_0$2:10",
      "L:S$v$0_0$0:10",
  };
  for (const char* record : bad) {
    SCOPED_TRACE(record);
    // The bad record lands on the third line, between the good global v and a good w with its own
    // L record.
    LoadOutcome outcome = Load(std::string("M:m\nS:G$v$0_0$0({2}SI:S),E,0,0\n") + record +
                               "\nS:G$w$0_0$0({1}SC:U),E,0,0\nL:G$w$0_0$0:21\n");
    ASSERT_TRUE(outcome.program) << outcome.error;
    EXPECT_EQ(outcome.diagnostics.skipped, 1u);
    ASSERT_EQ(outcome.diagnostics.messages.size(), 1u);
    EXPECT_THAT(outcome.diagnostics.messages[0], HasSubstr("line "));
    const Symbol* w = outcome.program->SymbolByName("w");
    ASSERT_NE(w, nullptr);
    // w still gets 0x21 from the record after the bad one, so reading carries on past a skip.
    EXPECT_EQ(w->address, 0x21);
    // Where the bad record is an L record for v, it must not have given v an address.
    EXPECT_FALSE(outcome.program->SymbolByName("v")->address);
  }
}

// Each module's assembler lines extend only its own functions' ends, however
// the records of the modules interleave.
TEST(CdbLines, FunctionEndsFollowTheAssemblerLinesOfTheirOwnModule) {
  // Modules a and b alternate their A records; f's recorded end 0x12 may only be extended by a's
  // own addresses.
  const Program program = LoadOk(
      "M:a\nF:G$f$0_0$0({2}DF,SV:S),C,0,0,0,0,0\n"
      "M:b\nF:G$g$0_0$0({2}DF,SV:S),C,0,0,0,0,0\n"
      "L:A$a$1:10\nL:A$b$1:40\nL:A$a$2:12\nL:A$b$2:41\nL:A$a$3:14\nL:A$b$3:43\nL:A$a$4:20\nL:A$b$4:44\n"
      "L:G$f$0$0:10\nL:XG$f$0$0:12\nL:G$g$0$0:40\nL:XG$g$0$0:41\n");
  const Function* f = program.FunctionByName("f");
  const Function* g = program.FunctionByName("g");
  ASSERT_NE(f, nullptr);
  ASSERT_NE(g, nullptr);
  // The next a address after 0x12 is 0x14; b's 0x40 to 0x44 come between a's records and are never
  // used for f.
  EXPECT_EQ(f->end, 0x14) << "0x20 is too far from 0x14 to belong to f";
  // g's recorded end 0x41 is extended by b's 0x43 and 0x44.
  EXPECT_EQ(g->end, 0x44);
}

TEST(CdbMalformed, AnEndBeforeItsStartIsSkippedWhateverTheOrder) {
  // The end 0x10 comes before the start 0x20, once with the end record read first and once with it
  // read last.
  for (const char* text : {"M:m\nL:XG$f$0$0:10\nF:G$f$0_0$0({2}DF,SV:S),C,0,0,0,0,0\nL:G$f$0$0:20\n",
                           "M:m\nF:G$f$0_0$0({2}DF,SV:S),C,0,0,0,0,0\nL:G$f$0$0:20\nL:XG$f$0$0:10\n"}) {
    SCOPED_TRACE(text);
    const LoadOutcome outcome = Load(text);
    ASSERT_TRUE(outcome.program);
    EXPECT_EQ(outcome.diagnostics.skipped, 1u);
    const Function* f = outcome.program->FunctionByName("f");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->start, 0x20);
    EXPECT_FALSE(f->end);
    // A function without an end covers no address, not even its start.
    EXPECT_EQ(outcome.program->FunctionAt(0x20), nullptr);
  }
}

TEST(CdbMalformed, FilesWithNothingUsableAreRefused) {
  // Empty text, blank lines, plain words, raw bytes kept by an explicit length, and a line opening
  // with a colon; none holds a usable record.
  for (const std::string& text : {std::string(), std::string("\n\r\n"), std::string("hello\nworld\n"),
                                  std::string("\x00\xff:\x01", 4), std::string(":100000000102030405060708090A0B0C0D0E0F1078\n")}) {
    const LoadOutcome outcome = Load(text);
    EXPECT_FALSE(outcome.program);
    EXPECT_THAT(outcome.error, HasSubstr("not an SDCC debug file"));
  }
  // A path that cannot be opened is reported as such, not as a bad file.
  const LoadOutcome missing = LoadCdbFile("/nonexistent/folder/program.cdb");
  EXPECT_FALSE(missing.program);
  EXPECT_THAT(missing.error, HasSubstr("cannot open"));
}

// The description of each kind of skip, with the line it names: the reason
// is joined from the record's own text only when the message is kept.
TEST(CdbMalformed, EachSkipIsDescribedByItsLineAndReason) {
  struct Case {
    const char* record;
    const char* message;
  };
  // Messages name the third line of the text; linker names are shown shortened, as "Lm.f$x$2$7"
  // for "Lm.f$x$2_1$7", dropping the number after the underscore.
  const Case cases[] = {
      {"Q:whatever", "line 3: unknown record type Q"},
      {"no colon at all", "line 3: not a record"},
      {"M:", "line 3: module without a name"},
      {"S:G$v$0_0$0({2}SI:S", "line 3: no type chain"},
      {"S:G$v$0_0$0({2}SI:S)", "line 3: no address space"},
      {"S:G$v$0_0$0({2}SI:S),E", "line 3: malformed address space fields"},
      {"S:G$v$0_0$0({2}SI:S),E,0", "line 3: malformed address space fields"},
      {"S:G$v$0_0$0({2}SI:S),EE,0,0", "line 3: malformed address space fields"},
      {"S:G$v$0_0$0({2}SI:S),E,x,0", "line 3: malformed address space fields"},
      {"S:G$v$0_0$0({2}SI:S),E,0,y", "line 3: malformed address space fields"},
      {"S:G$v$0_0$0({2}SI:S),E,0,0y,5", "line 3: malformed address space fields"},
      {"S:G$v$0_0$0({2}SI:S),Q,0,0", "line 3: unknown address space Q"},
      {"S:G$v$0_0$0({2}SI:S),Qz,0,0,1", "line 3: malformed address space fields"},
      {"S:G$v$0_0$0({2}SI:S),R,0,0,[r6,", "line 3: malformed register list"},
      {"S:G$v$0_0$0({2}SI:S),R,0,0,[r6,,r7]", "line 3: empty register name"},
      {"S:G$v$0_0$0(2}SI:S),E,0,0", "line 3: malformed type chain"},
      {"S:G$v$0_0$0({2}SI,:S),E,0,0", "line 3: malformed type chain"},
      {"S:G$v$0_0$0({2}DG,,SI:S),E,0,0", "line 3: malformed type chain"},
      {"S:G$v$0_0$0({2},DG,SI:S),E,0,0", "line 3: malformed type chain"},
      {"S:G$v$0_0$0({2}DG,SI,DG:S),E,0,0", "line 3: malformed type chain"},
      {"S:G$v$0_0$0({2}DQ:S),E,0,0", "line 3: malformed type chain"},
      {"S:G$v$0_0({2}SI:S),E,0,0", "line 3: malformed scope and name"},
      {"S:S$v$0_0$0({2}SI:S),Z,0,0", "line 3: struct member outside a struct record"},
      {"F:G$f$0_0$0({2}SI:S),C,0,0,0,0,0", "line 3: function record of a type that is no function"},
      {"F:Lm.g$f$0_0$0({2}DF,SI:S),C,0,0,0,0,0", "line 3: function with local scope"},
      {"F:G$f$0_0$0({2}DF,SI:S),C,0,0,0,0,9", "line 3: malformed interrupt fields"},
      {"F:G$f$0_0$0({2}DF,SI:S),C,0,0,0,256,0", "line 3: malformed interrupt fields"},
      {"F:G$f$0_0$0({2}DF,SI:S),C,0,0,x,0,0,7", "line 3: malformed interrupt fields"},
      {"F:G$f$0_0$0({2}DF,SI:S),C,0,0,0,0,0x", "line 3: malformed interrupt fields"},
      {"T:Fm$pair", "line 3: struct without a member list"},
      {"T:pair[]", "line 3: malformed struct name"},
      {"T:Fm$pa$ir[]", "line 3: malformed struct name"},
      {"T:F$pair[]", "line 3: malformed struct name"},
      {"T:Fm$[]", "line 3: malformed struct name"},
      {"T:Fm$pair[(x)]", "line 3: malformed member"},
      {"T:Fm$pair[({0}S:S$a$0_0$0({1}SC:S),Q,0,0)]", "line 3: member: unknown address space Q"},
      {"T:Fm$pair[({0}S:S$a$0_0$0({1}SC:S),Z,0)]", "line 3: member: malformed address space fields"},
      {"L:G$v$0_0$0", "line 3: linker record without an address"},
      {"L:G$v$0_0$0:xyz", "line 3: malformed address"},
      {"L:G$v$0_0$0:10000", "line 3: address beyond 64 KB"},
      {"L:G$v$0_0:10", "line 3: malformed linker record"},
      {"L:G$nobody$0_0$0:10", "line 3: address of G$nobody$0$0, which no record defines"},
      {"L:Lm.f$x$2_1$7:10", "line 3: address of Lm.f$x$2$7, which no record defines"},
      {"L:XG$v$0_0$0:10", "line 3: end address of variable G$v$0$0"},
      {"L:C$m.c$5$1_0:10", "line 3: malformed line record"},
      {"L:C$$5$1_0$2:10", "line 3: malformed line record"},
      {"L:C$m.c$5$1_0$x:10", "line 3: malformed line record"},
      {"L:A$m$x:10", "line 3: malformed assembler line record"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    // Module m and global v come first, so the record under test sits on the third line.
    const LoadOutcome outcome = Load(std::string("M:m\nS:G$v$0_0$0({2}SI:S),E,0,0\n") + c.record + "\n");
    ASSERT_TRUE(outcome.program) << outcome.error;
    EXPECT_EQ(outcome.diagnostics.skipped, 1u);
    // Exactly one message, and it must equal the whole expected text.
    EXPECT_THAT(outcome.diagnostics.messages, ElementsAre(c.message));
  }
}

// Fields past those the reader knows are ignored; a '$' in a line record's
// file name stays part of the name.
TEST(CdbRecords, FieldsPastTheKnownOnesAndDollarsInFileNames) {
  const Program program = LoadOk(
      "M:m\n"
      "F:G$f$0_0$0({2}DF,SV:S),C,0,2,1,3,2,9,extra\n"
      "F:G$g$0_0$0({2}DF,SV:S),C,0,4,1,3\n"
      "S:G$v$0_0$0({2}SI:S),E,0,0,more,fields\n"
      "L:C$dir$with$dollar/m.c$5$1_0$2:10\n");
  const Function* f = program.FunctionByName("f");
  const Function* g = program.FunctionByName("g");
  ASSERT_NE(f, nullptr);
  ASSERT_NE(g, nullptr);
  EXPECT_TRUE(f->isInterrupt);
  EXPECT_EQ(f->interruptNumber, 3);
  EXPECT_EQ(f->registerBank, 2);
  EXPECT_EQ(f->stackSize, 2);
  EXPECT_FALSE(g->isInterrupt) << "two fields are not the interrupt fields";
  EXPECT_EQ(g->stackSize, 4);
  ASSERT_NE(program.SymbolByName("v"), nullptr);
  ASSERT_EQ(program.Lines().size(), 1u);
  // The line, level and block come from the record's last fields; the dollars before them stay in
  // the file name.
  EXPECT_EQ(program.Lines()[0].file, "dir$with$dollar/m.c");
  EXPECT_EQ(program.Lines()[0].line, 5u);
  EXPECT_EQ(program.Lines()[0].scope.level, 1u);
  EXPECT_EQ(program.Lines()[0].scope.block, 2u);
}

// Text in memory reads as the same text from a stream: line numbers, counts,
// messages and what loads.
TEST(CdbText, ReadsAsTheSameTextFromAStream) {
  // Both newline styles, blank lines, a missing final newline, a NUL byte kept by the explicit
  // length of 34 that ends after the S record's newline, a file with no module, and empty text.
  const std::string texts[] = {
      kTwoModules,
      "M:m\nQ:1\n\nQ:2",
      "M:m\r\nQ:1\r\n\r\nL:G$x$0_0$0:10\r\n",
      std::string("M:m\n\0Q\nS:G$v$0_0$0({2}SI:S),E,0,0\n\n\n", 34),
      "\n\nQ:only\n",
      "",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    const LoadOutcome fromStream = Load(text);
    // Loads the same text directly, with no stream.
    const LoadOutcome fromText = LoadCdbText(text);
    EXPECT_EQ(fromText.error, fromStream.error);
    EXPECT_EQ(fromText.diagnostics.records, fromStream.diagnostics.records);
    EXPECT_EQ(fromText.diagnostics.skipped, fromStream.diagnostics.skipped);
    EXPECT_EQ(fromText.diagnostics.messages, fromStream.diagnostics.messages);
    ASSERT_EQ(fromText.program.has_value(), fromStream.program.has_value());
    // Texts that are refused have nothing further to compare.
    if (!fromText.program) continue;
    const Program& a = *fromText.program;
    const Program& b = *fromStream.program;
    ASSERT_EQ(a.Functions().size(), b.Functions().size());
    for (size_t i = 0; i < a.Functions().size(); ++i) {
      EXPECT_EQ(a.Functions()[i].name, b.Functions()[i].name);
      EXPECT_EQ(a.Functions()[i].start, b.Functions()[i].start);
      EXPECT_EQ(a.Functions()[i].end, b.Functions()[i].end);
    }
    ASSERT_EQ(a.Lines().size(), b.Lines().size());
    for (size_t i = 0; i < a.Lines().size(); ++i) {
      EXPECT_EQ(a.Lines()[i].file, b.Lines()[i].file);
      EXPECT_EQ(a.Lines()[i].address, b.Lines()[i].address);
    }
    ASSERT_EQ(a.Symbols().size(), b.Symbols().size());
    for (size_t i = 0; i < a.Symbols().size(); ++i) {
      EXPECT_EQ(a.Symbols()[i].name, b.Symbols()[i].name);
      EXPECT_EQ(a.Symbols()[i].address, b.Symbols()[i].address);
    }
  }
}

TEST(CdbMalformed, CountsEverySkipButDescribesOnlyTheFirstFew) {
  std::string text = "M:m\n";
  constexpr int kBadRecords = 100;
  // Each bad record ends in "\r\n", so the CR must be dropped before the record type is read.
  for (int i = 0; i < kBadRecords; ++i) text += "Q:" + std::to_string(i) + "\r\n";
  const LoadOutcome outcome = Load(text);
  ASSERT_TRUE(outcome.program);
  // The count covers the module record as well as the 100 bad ones.
  EXPECT_EQ(outcome.diagnostics.records, kBadRecords + 1u);
  EXPECT_EQ(outcome.diagnostics.skipped, static_cast<size_t>(kBadRecords));
  // Every skip is counted, but only some are described.
  EXPECT_LT(outcome.diagnostics.messages.size(), static_cast<size_t>(kBadRecords));
  EXPECT_THAT(outcome.diagnostics.messages.front(), HasSubstr("line 2: unknown record type Q"));
  // The ones kept are the first, in file order.
  for (size_t i = 0; i < outcome.diagnostics.messages.size(); ++i) {
    EXPECT_EQ(outcome.diagnostics.messages[i], "line " + std::to_string(i + 2) + ": unknown record type Q");
  }
}

}  // namespace
