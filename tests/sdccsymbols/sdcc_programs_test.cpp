// The reader on debug files the installed SDCC wrote for the example
// programs, compared with the linker's own listings: every function's range,
// every C line's address, the line of every instruction, and where every
// variable lives.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "sdcc_listing.h"
#include "sdccsymbols/CdbReader.h"
#include "sdccsymbols/ImageCheck.h"

namespace {

using sdccsymbols::Function;
using sdccsymbols::Program;
using sdccsymbols::Space;
using sdccsymbols::Symbol;
using sdccsymbols::TypeKind;
using sdccsymbols::Visibility;

// An interrupt function must end in RETI, and any other in RET.
constexpr uint8_t kRet = 0x22;
constexpr uint8_t kReti = 0x32;

// One example build: its directory name, the module whose .cdb, .map and .ihx name the linked
// outputs, and each module whose .rst is merged into one Listing.
struct ExampleProgram {
  std::string name;
  std::string first;                 // the module that names the output files
  std::vector<std::string> modules;  // one .rst each
};

// Makes gtest print the parameter by its name in failure messages.
void PrintTo(const ExampleProgram& program, std::ostream* out) { *out << program.name; }

// Order matters: kPrograms[0] is used as the smallest image (blink), [1] and [2] as the larger
// programs, and [2] as timer.
const std::vector<ExampleProgram> kPrograms = {
    {"blink", "blink", {"blink"}},
    {"shapes", "main", {"main", "shapes"}},
    {"timer", "timer", {"timer"}},
};

#ifdef MORVID_SDCC_PROGRAMS
// Set by the build when sdcc was found. An empty value makes every test skip.
constexpr char kProgramsDir[] = MORVID_SDCC_PROGRAMS;
#else
constexpr char kProgramsDir[] = "";
#endif

std::filesystem::path ProgramDir(const ExampleProgram& program) {
  return std::filesystem::path(kProgramsDir) / program.name;
}

class SdccProgram : public ::testing::TestWithParam<ExampleProgram> {
 protected:
  // A skipped record only marks the test failed. A missing program or an empty listing is fatal in
  // SetUp, so the test body does not run.
  void SetUp() override {
    if (std::string_view(kProgramsDir).empty()) GTEST_SKIP() << "sdcc was not found when the build was configured";
    const std::filesystem::path dir = ProgramDir(GetParam());
    sdccsymbols::LoadOutcome outcome = sdccsymbols::LoadCdbFile(dir / (GetParam().first + ".cdb"));
    ASSERT_TRUE(outcome.program) << outcome.error;
    EXPECT_EQ(outcome.diagnostics.skipped, 0u) << ::testing::PrintToString(outcome.diagnostics.messages);
    program_ = std::move(*outcome.program);
    // The .rst files of all modules merge into one Listing, since the .cdb describes the whole
    // linked program.
    for (const std::string& module : GetParam().modules) sdcclisting::ReadRst(dir / (module + ".rst"), listing_);
    map_ = sdcclisting::ReadMap(dir / (GetParam().first + ".map"));
    hexRanges_ = sdcclisting::ReadHexRanges(dir / (GetParam().first + ".ihx"));
    ASSERT_FALSE(listing_.instructions.empty());
  }

  Program program_;
  sdcclisting::Listing listing_;
  std::map<std::string, uint32_t> map_;
  std::vector<std::pair<uint32_t, uint32_t>> hexRanges_;
};

// A function's start must equal its label, and also its map entry when it is not file-static. Its
// end must be the RET or RETI after its end marker. Lookups by both end addresses and by name must
// return the same Function object.
TEST_P(SdccProgram, FunctionRangesAgreeWithTheListing) {
  ASSERT_FALSE(program_.Functions().empty());
  for (const Function& function : program_.Functions()) {
    SCOPED_TRACE(function.name);
    ASSERT_TRUE(function.start && function.end);
    ASSERT_EQ(listing_.labels.count("_" + function.name), 1u);
    EXPECT_EQ(*function.start, listing_.labels.at("_" + function.name));
    if (!function.fileStatic) {
      EXPECT_EQ(*function.start, map_.at("_" + function.name));
    }
    // The end is the function's return instruction, the one after its end marker.
    ASSERT_EQ(listing_.functionEnds.count(function.name), 1u);
    const sdcclisting::Instruction& last = listing_.functionEnds.at(function.name);
    EXPECT_EQ(*function.end, last.address);
    EXPECT_EQ(last.opcode, function.isInterrupt ? kReti : kRet);
    // Both the start and the return instruction must map back to the function, so its range
    // includes both ends.
    EXPECT_EQ(program_.FunctionAt(*function.start), &function);
    EXPECT_EQ(program_.FunctionAt(*function.end), &function);
    EXPECT_EQ(program_.FunctionByName(function.name, function.module), &function);
  }
}

// Compared as sets of (file, line, address), so order and duplicates do not matter. Then each
// listed address must be among those AddressesOfLine returns for its line.
TEST_P(SdccProgram, EveryLineAddressAgreesWithTheListing) {
  std::set<std::tuple<std::string, uint32_t, uint32_t>> fromCdb;
  for (const sdccsymbols::LineEntry& entry : program_.Lines()) fromCdb.emplace(entry.file, entry.line, entry.address);
  EXPECT_EQ(fromCdb, listing_.lines);
  for (const auto& [file, line, address] : listing_.lines) {
    EXPECT_THAT(program_.AddressesOfLine(file, line), ::testing::Contains(address)) << file << ":" << line;
  }
}

// Outside any function no line may be reported. Inside one, LineAt must give the file and line
// that ReadRst attached from the last surviving marker. checked fails the test if no instruction
// falls in a function.
TEST_P(SdccProgram, EveryInstructionInAFunctionHasTheLineOfTheCommentBeforeIt) {
  size_t checked = 0;
  for (const sdcclisting::Instruction& instruction : listing_.instructions) {
    // The reader takes 16-bit code addresses, so the listing's six-digit address is narrowed to
    // its low 16 bits.
    const Function* function = program_.FunctionAt(static_cast<uint16_t>(instruction.address));
    const std::optional<sdccsymbols::SourceLine> line = program_.LineAt(static_cast<uint16_t>(instruction.address));
    if (function == nullptr) {
      EXPECT_FALSE(line) << std::hex << instruction.address;
      continue;
    }
    ASSERT_TRUE(line) << std::hex << instruction.address;
    EXPECT_EQ(line->file, instruction.file) << std::hex << instruction.address;
    EXPECT_EQ(line->line, instruction.line) << std::hex << instruction.address;
    ++checked;
  }
  EXPECT_GT(checked, 0u);
}

// Each local as the compiler's allocation comment describes it.
TEST_P(SdccProgram, LocalsLiveWhereTheCompilerAllocatedThem) {
  // The allocation text takes one of three forms: "to registers r6 r7", possibly with no names,
  // "to stack - _bp +1", or "with name '_x'".
  static const std::regex kRegisters(R"(to registers ?(.*))");
  static const std::regex kStack(R"(to stack - _bp ([+-]\d+))");
  static const std::regex kName(R"(with name '(\w+)')");
  size_t functionsWithLocals = 0;
  for (const Function& function : program_.Functions()) {
    const std::vector<const Symbol*> locals = program_.LocalsOf(function);
    // operator[] adds an empty list for a function with no allocation comments, so the size check
    // below fails instead of throwing.
    const auto& allocations = listing_.allocations[function.name];
    // The compiler leaves out the local records of some functions entirely.
    if (locals.empty()) continue;
    // Locals must come back in the compiler's comment order, since they are paired by index.
    ASSERT_EQ(locals.size(), allocations.size()) << function.name;
    ++functionsWithLocals;
    for (size_t i = 0; i < locals.size(); ++i) {
      const Symbol& local = *locals[i];
      const auto& [name, where] = allocations[i];
      SCOPED_TRACE(function.name + "." + name + ": " + where);
      EXPECT_EQ(local.name, name);
      std::smatch match;
      if (std::regex_match(where, match, kRegisters)) {
        EXPECT_EQ(local.space, Space::kRegisters);
        std::istringstream names(match[1]);
        // Splits on whitespace, so "r6 r7" becomes {"r6", "r7"}. An empty list must mean the local
        // was optimised away.
        std::vector<std::string> expected{std::istream_iterator<std::string>(names), {}};
        EXPECT_EQ(local.registers, expected);
        EXPECT_EQ(local.OptimisedAway(), expected.empty());
      } else if (std::regex_match(where, match, kStack)) {
        EXPECT_TRUE(local.onStack);
        EXPECT_EQ(local.space, Space::kInternalStack);
        // std::stoi accepts the leading sign, so "+1" gives 1 and "-3" gives -3.
        EXPECT_EQ(local.stackOffset, std::stoi(match[1]));
      } else {
        // Any other text must name the storage label whose address the local has.
        ASSERT_TRUE(std::regex_match(where, match, kName));
        // Storage the assembler never emitted has no address either.
        const auto label = listing_.labels.find(match[1]);
        // The local must have an address exactly when that label exists in the listings.
        ASSERT_EQ(local.address.has_value(), label != listing_.labels.end());
        if (local.address) {
          EXPECT_EQ(*local.address, label->second);
        }
      }
    }
  }
  EXPECT_GT(functionsWithLocals, 0u);
}

// Anything not local must sit at its label. Only globals are also checked against the map, and
// only globals must be found by SymbolByName without a function.
TEST_P(SdccProgram, GlobalAndFileVariablesLiveAtTheirLabels) {
  size_t checked = 0;
  for (const Symbol& symbol : program_.Symbols()) {
    if (symbol.visibility == Visibility::kLocal) continue;
    SCOPED_TRACE(symbol.name);
    // The linker writes no address record for __bit variables.
    if (symbol.space == Space::kBit) continue;
    ASSERT_TRUE(symbol.address);
    EXPECT_EQ(*symbol.address, listing_.labels.at("_" + symbol.name));
    if (symbol.visibility == Visibility::kGlobal) {
      EXPECT_EQ(*symbol.address, map_.at("_" + symbol.name));
    }
    // A file-static symbol must give nullptr here.
    EXPECT_EQ(program_.SymbolByName(symbol.name), symbol.visibility == Visibility::kGlobal ? &symbol : nullptr);
    ++checked;
  }
  EXPECT_GT(checked, 0u);
}

// Converts an example's HEX ranges into the reader's AddressRange type for CheckAgainstImage.
std::vector<sdccsymbols::AddressRange> ImageOf(const ExampleProgram& program) {
  std::vector<sdccsymbols::AddressRange> ranges;
  for (const auto& [first, last] : sdcclisting::ReadHexRanges(ProgramDir(program) / (program.first + ".ihx"))) {
    ranges.push_back({first, last});
  }
  return ranges;
}

// A linear scan that is true when address lies in any inclusive range.
bool Covered(uint32_t address, const std::vector<sdccsymbols::AddressRange>& ranges) {
  for (const auto& range : ranges) {
    if (range.first <= address && address <= range.last) return true;
  }
  return false;
}

// A debug file fits its own image; against another program's image it is
// refused exactly when some line or function of it lies where that image
// holds nothing (blink's image is smaller than the others' code).
TEST_P(SdccProgram, FitsItsOwnImageAndIsRefusedWhereAnotherImageHasNoCode) {
  EXPECT_EQ(sdccsymbols::CheckAgainstImage(program_, ImageOf(GetParam())), std::nullopt);
  // An empty image is refused, and the text names another build.
  EXPECT_THAT(sdccsymbols::CheckAgainstImage(program_, {}).value_or(""), ::testing::HasSubstr("another build"));
  for (const ExampleProgram& other : kPrograms) {
    if (other.name == GetParam().name) continue;
    SCOPED_TRACE(other.name);
    const std::vector<sdccsymbols::AddressRange> foreign = ImageOf(other);
    bool outside = false;
    // The expected verdict: refused exactly when any C line address or any function's return
    // address lies outside every range of the foreign image.
    for (const auto& [file, line, address] : listing_.lines) outside = outside || !Covered(address, foreign);
    for (const auto& [name, last] : listing_.functionEnds) outside = outside || !Covered(last.address, foreign);
    const std::optional<std::string> refusal = sdccsymbols::CheckAgainstImage(program_, foreign);
    EXPECT_EQ(refusal.has_value(), outside);
    if (refusal) {
      EXPECT_THAT(*refusal, ::testing::HasSubstr("belongs to another build"));
    }
  }
}

// blink is kPrograms[0], and both shapes and timer must be refused against its image.
TEST(SdccPrograms, TheLargerProgramsDoNotFitTheSmallestImage) {
  if (std::string_view(kProgramsDir).empty()) GTEST_SKIP() << "sdcc was not found when the build was configured";
  const std::vector<sdccsymbols::AddressRange> blink = ImageOf(kPrograms[0]);
  for (const ExampleProgram& program : {kPrograms[1], kPrograms[2]}) {
    const sdccsymbols::LoadOutcome outcome = sdccsymbols::LoadCdbFile(ProgramDir(program) / (program.first + ".cdb"));
    ASSERT_TRUE(outcome.program);
    EXPECT_THAT(sdccsymbols::CheckAgainstImage(*outcome.program, blink).value_or(""),
                ::testing::HasSubstr("belongs to another build"))
        << program.name;
  }
}

// What the sources declare, as the reader decodes it from what sdcc wrote.
struct Declared {
  // Which example's .cdb to look in.
  const char* program;
  const char* function;  // empty for globals and file symbols
  const char* name;
  Space space;
  // Size in bytes as the reader reports it, e.g. 8 for long long and 3 for a generic pointer.
  uint32_t size;
  // The expected text of the type's Describe().
  const char* type;
};

TEST(SdccPrograms, VariablesHaveTheSpaceSizeAndTypeTheSourcesDeclare) {
  if (std::string_view(kProgramsDir).empty()) GTEST_SKIP() << "sdcc was not found when the build was configured";
  // Entries that name a function are looked up in that function's scope, the rest at file or
  // global level.
  const Declared declared[] = {
      {"shapes", "", "samples", Space::kExternalRam, 16, "unsigned int [8]"},
      {"shapes", "", "paged_flags", Space::kPagedExternalRam, 4, "unsigned char [4]"},
      {"shapes", "", "upper_bytes", Space::kIndirectRam, 3, "unsigned char [3]"},
      {"shapes", "", "ready", Space::kBit, 1, "__bit"},
      {"shapes", "", "greeting", Space::kCode, 3, "unsigned char [3]"},
      {"shapes", "", "port1", Space::kSfr, 1, "unsigned char"},
      {"shapes", "", "port1_bit1", Space::kSbit, 1, "__sbit"},
      {"shapes", "scale", "total", Space::kInternalRam, 4, "long"},
      {"shapes", "", "ratio", Space::kInternalRam, 4, "float"},
      {"shapes", "", "origin", Space::kInternalRam, 4, "struct point"},
      {"shapes", "", "wb", Space::kInternalRam, 2, "struct word_bytes"},
      {"shapes", "", "xpoint", Space::kInternalRam, 2, "__xdata struct point *"},
      {"shapes", "", "generic_ptr", Space::kInternalRam, 3, "unsigned char *"},
      {"shapes", "", "data_ptr", Space::kInternalRam, 1, "__data unsigned char *"},
      {"shapes", "scale", "factor", Space::kInternalRam, 1, "signed char"},
      {"shapes", "scale", "value", Space::kRegisters, 2, "int"},
      {"shapes", "sum_reentrant", "below", Space::kInternalStack, 4, "long"},
      {"shapes", "average", "values", Space::kInternalRam, 2, "__xdata unsigned int *"},
      {"shapes", "average", "sum", Space::kInternalRam, 4, "float"},
      {"timer", "", "ticks", Space::kExternalRam, 8, "long long"},
      {"timer", "", "overflowed", Space::kExternalRam, 1, "_Bool"},
      {"timer", "", "grid", Space::kExternalRam, 6, "unsigned char [2][3]"},
      {"timer", "", "handler", Space::kExternalRam, 2, "__code int (*)()"},
      {"timer", "", "limits", Space::kCode, 6, "unsigned int [3]"},
      {"timer", "", "history", Space::kExternalRam, 16, "float [4]"},
      {"timer", "accumulate", "sum", Space::kInternalStack, 4, "long"},
      {"timer", "accumulate", "r", Space::kInternalStack, 1, "unsigned char"},
      {"timer", "twice", "value", Space::kExternalRam, 2, "int"},
  };
  // All three programs are loaded first and keyed by example name, so the table can mix them.
  std::map<std::string, Program> programs;
  for (const ExampleProgram& example : kPrograms) {
    sdccsymbols::LoadOutcome outcome = sdccsymbols::LoadCdbFile(ProgramDir(example) / (example.first + ".cdb"));
    ASSERT_TRUE(outcome.program);
    programs.emplace(example.name, std::move(*outcome.program));
  }
  for (const Declared& d : declared) {
    SCOPED_TRACE(std::string(d.program) + " " + d.function + " " + d.name);
    const Program& program = programs.at(d.program);
    // An empty function string (first char '\0') gives a null function, which asks for a lookup
    // outside any function.
    const Function* function = *d.function ? program.FunctionByName(d.function) : nullptr;
    const Symbol* symbol = program.SymbolByName(d.name, function);
    ASSERT_NE(symbol, nullptr);
    EXPECT_EQ(symbol->space, d.space);
    EXPECT_EQ(symbol->type->size, d.size);
    EXPECT_EQ(symbol->type->Describe(), d.type);
  }

  const Program& shapes = programs.at("shapes");
  // The layout of point: int x at 0, signed char y at 2, then flags and mode as bit-fields, 4
  // bytes in all. mode starts at bit 3, after the three bits of flags.
  const sdccsymbols::StructType* point = shapes.StructByName("point", "main");
  ASSERT_NE(point, nullptr);
  EXPECT_EQ(point->size, 4u);
  ASSERT_EQ(point->members.size(), 4u);
  EXPECT_EQ(point->FindMember("y")->offset, 2u);
  EXPECT_EQ(point->FindMember("mode")->type->bitOffset, 3u);
  EXPECT_TRUE(shapes.StructByName("word_bytes")->isUnion);

  // timer0_isr is declared __interrupt(1) __using(1), so both the interrupt number and the
  // register bank are 1.
  const Function* isr = programs.at("timer").FunctionByName("timer0_isr");
  ASSERT_NE(isr, nullptr);
  EXPECT_TRUE(isr->isInterrupt);
  EXPECT_EQ(isr->interruptNumber, 1u);
  EXPECT_EQ(isr->registerBank, 1u);
}

// shadowing() declares result twice: the inner one only inside its braces.
TEST(SdccPrograms, NestedBlocksShadowAndEndWithTheirLines) {
  if (std::string_view(kProgramsDir).empty()) GTEST_SKIP() << "sdcc was not found when the build was configured";
  const sdccsymbols::LoadOutcome outcome = sdccsymbols::LoadCdbFile(ProgramDir(kPrograms[2]) / "timer.cdb");
  ASSERT_TRUE(outcome.program);
  const Program& timer = *outcome.program;
  // Returns the first address of a timer.c line. If the line has no code, it records a failure and
  // returns 0.
  const auto at = [&](uint32_t line) {
    const std::vector<uint16_t> addresses = timer.AddressesOfLine("timer.c", line);
    EXPECT_FALSE(addresses.empty()) << line;
    return addresses.empty() ? uint16_t{0} : addresses.front();
  };
  // 29, 33 and 35 are timer.c lines: the grid[0][1] store inside the first inner block, the
  // grid[1][2] store inside the second, and the final return.
  const Symbol* inner = timer.SymbolInScopeAt("result", at(29));
  const Symbol* outer = timer.SymbolInScopeAt("result", at(35));
  ASSERT_NE(inner, nullptr);
  ASSERT_NE(outer, nullptr);
  // The function body is scope level 1, and each nested brace block is level 2.
  EXPECT_EQ(inner->scope.level, 2u);
  EXPECT_EQ(outer->scope.level, 1u);
  EXPECT_NE(timer.SymbolInScopeAt("inner", at(33)), nullptr);
  // inner is visible only in the second block, neither at the return nor in the first block.
  EXPECT_EQ(timer.SymbolInScopeAt("inner", at(35)), nullptr);
  EXPECT_EQ(timer.SymbolInScopeAt("inner", at(29)), nullptr);
}

// Any prefix of a real file, cut anywhere, loads without a crash: the last
// record, cut short, is skipped or still reads as a shorter valid record, and
// nothing before it is lost.
TEST_P(SdccProgram, EveryTruncationLoadsWithoutACrash) {
  // Read in binary, so each prefix cuts an exact byte count.
  std::ifstream in(ProgramDir(GetParam()) / (GetParam().first + ".cdb"), std::ios::binary);
  const std::string whole{std::istreambuf_iterator<char>(in), {}};
  ASSERT_FALSE(whole.empty());
  // Tries lengths 0, 7, 14 and so on below the file size. The full file is not tried here.
  constexpr size_t kStep = 7;
  for (size_t length = 0; length < whole.size(); length += kStep) {
    std::istringstream cut(whole.substr(0, length));
    const sdccsymbols::LoadOutcome outcome = sdccsymbols::LoadCdb(cut);
    // Each load yields either a program or an error, never both or neither.
    EXPECT_EQ(outcome.program.has_value(), outcome.error.empty());
    // At most the one record that was cut may be skipped.
    EXPECT_LE(outcome.diagnostics.skipped, 1u);
  }
}

// Each test name gets the example name as a suffix, e.g.
// Examples/SdccProgram.FunctionRangesAgreeWithTheListing/shapes.
INSTANTIATE_TEST_SUITE_P(Examples, SdccProgram, ::testing::ValuesIn(kPrograms),
                         [](const auto& info) { return info.param.name; });

}  // namespace
