// Compares the disassembler with the listings SDCC's linker writes for
// programs built by the installed sdcc: for every listed instruction the
// length, the mnemonic and each operand (registers by name, numbers and
// symbols by the value the listing resolves them to, jump targets by
// address) must agree.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core8051/disassembler.h"
#include "sdcc_listing.h"

namespace morvid::disasm_test {
namespace {

using core8051::CodeName;
using core8051::Disassemble;

#if defined(MORVID_DISASM_LISTING_DIR)

// Goes through unsigned char because toupper and tolower are undefined for negative char values.
std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Names the module's code labels (without the compiler's leading '_') over
// the instructions listed after them, and turns such names back into
// addresses.
class ListingNamer : public core8051::SymbolNamer {
 public:
  // The compiler's leading '_' is dropped, so "_accumulate" is named "accumulate". For each
  // instruction whose scope is a known symbol, extent_ records one past its last byte under the
  // scope's address.
  explicit ListingNamer(const Listing& listing) {
    for (const auto& [address, label] : listing.codeLabels) {
      const std::string name = label.substr(label[0] == '_' ? 1 : 0);
      labels_[address] = name;
      byName_[name] = address;
    }
    for (const ListedInstruction& in : listing.instructions) {
      auto it = listing.symbols.find(in.scope);
      if (it == listing.symbols.end()) continue;
      const auto start = static_cast<std::uint16_t>(it->second);
      const unsigned end = in.address + static_cast<unsigned>(in.bytes.size());
      extent_[start] = std::max(extent_[start], end);
    }
  }

  // upper_bound then a step back finds the nearest label at or below address. A label's own
  // address is always named. Other addresses are named only before the extent end, so a label with
  // no listed instructions names nothing beyond itself.
  std::optional<CodeName> NameCode(std::uint16_t address) const override {
    auto it = labels_.upper_bound(address);
    if (it == labels_.begin()) return std::nullopt;
    --it;
    const auto extent = extent_.find(it->first);
    const unsigned end = extent == extent_.end() ? it->first : extent->second;
    if (address != it->first && address >= end) return std::nullopt;
    return CodeName{it->second, static_cast<std::uint16_t>(address - it->first)};
  }

  // "name" or "name+N" back to an address.
  std::optional<std::int64_t> Resolve(const std::string& text) const {
    const auto plus = text.find('+');
    const auto it = byName_.find(text.substr(0, plus));
    if (it == byName_.end()) return std::nullopt;
    return it->second + (plus == std::string::npos ? 0 : std::stoll(text.substr(plus + 1)));
  }

 private:
  std::map<std::uint16_t, std::string> labels_;
  std::map<std::string, std::uint16_t> byName_;
  // Keyed by a scope's start address, this holds the end of the furthest instruction listed in
  // that scope.
  std::map<std::uint16_t, unsigned> extent_;
};

// The value of one operand of the disassembler's text: a number, an SFR, a
// bit (SFR.n or 0xBB.n) or a code name.
std::optional<std::int64_t> OurValue(const std::string& operand, const ListingNamer& namer) {
  // The part after '.' is a bit number. A hex or built-in SFR base becomes a number, and a bare
  // name resolves through the namer with its "+N". A bit address follows the assembler: a byte
  // from 0x80 adds the bit, and a RAM byte gives (byte-0x20)*8+bit, so 0x21.3 is 11. An unknown
  // named base with a bit yields nullopt.
  std::string base = operand;
  std::optional<int> bit;
  if (const auto dot = operand.find('.'); dot != std::string::npos) {
    base = operand.substr(0, dot);
    bit = std::stoi(operand.substr(dot + 1));
  }
  std::optional<std::int64_t> value;
  if (base.rfind("0x", 0) == 0) {
    value = std::stoll(base.substr(2), nullptr, 16);
  } else if (auto sfr = BuiltinSfr(Lower(base))) {
    value = *sfr;
  } else if (!bit) {
    return namer.Resolve(operand);
  }
  if (!value || !bit) return value;
  constexpr std::int64_t kBitRamBase = 0x20;
  return *value >= 0x80 ? *value + *bit : (*value - kBitRamBase) * 8 + *bit;
}

// These are registers and addressing forms that the listing writes by name; they are compared as
// text after a case change instead of being evaluated.
bool IsRegisterOperand(const std::string& lower) {
  static const std::set<std::string> kNamed = {"a",   "c",   "ab",  "dptr", "@dptr", "@r0", "@r1", "@a+dptr",
                                               "@a+pc", "r0", "r1", "r2",  "r3",    "r4",  "r5",  "r6", "r7"};
  return kNamed.count(lower) != 0;
}

// The mnemonic ends at the first space. Operands are split at commas without trimming.
std::vector<std::string> SplitText(const std::string& text, std::string* mnemonic) {
  const auto space = text.find(' ');
  *mnemonic = text.substr(0, space);
  std::vector<std::string> operands;
  if (space == std::string::npos) return operands;
  std::stringstream rest(text.substr(space + 1));
  for (std::string op; std::getline(rest, op, ',');) operands.push_back(op);
  return operands;
}

// MORVID_DISASM_PROGRAMS is a comma-separated list of program names given at compile time.
std::vector<std::string> Programs() {
  std::vector<std::string> names;
  std::stringstream list(MORVID_DISASM_PROGRAMS);
  for (std::string name; std::getline(list, name, ',');) names.push_back(name);
  return names;
}

struct Program {
  Listing listing;
  std::map<std::string, std::int64_t> map;
};

// Open throws when either file is missing, which fails the test that loads it.
Program Load(const std::string& name) {
  const std::string base = std::string(MORVID_DISASM_LISTING_DIR) + "/" + name;
  return Program{ReadListing(base + ".rst"), ReadMapSymbols(base + ".map")};
}

class SdccListing : public ::testing::TestWithParam<std::string> {};

TEST_P(SdccListing, EveryInstructionAgrees) {
  const Program program = Load(GetParam());
  const Listing& listing = program.listing;
  // A parser that matched nothing would let every program pass.
  ASSERT_GE(listing.instructions.size(), 10u);
  // Listing symbols are searched before the map's, so SymbolTable resolves module-local names
  // first.
  const SymbolTable symbols(listing, program.map);
  const ListingNamer namer(listing);

  for (const ListedInstruction& listed : listing.instructions) {
    std::string listedText = listed.mnemonic;
    for (const auto& op : listed.operands) listedText += " " + op;
    const auto decoded = Disassemble(listed.bytes.data(), listed.bytes.size(), listed.address, &namer);
    SCOPED_TRACE(GetParam() + ".rst:" + std::to_string(listed.line) + " '" + listedText + "' -> '" +
                 (decoded ? decoded->text : std::string("(none)")) + "'");
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->length, listed.bytes.size());
    EXPECT_EQ(decoded->address, listed.address);

    std::string mnemonic;
    const auto operands = SplitText(decoded->text, &mnemonic);
    EXPECT_EQ(mnemonic, Upper(listed.mnemonic));
    ASSERT_EQ(operands.size(), listed.operands.size());
    for (std::size_t i = 0; i < operands.size(); ++i) {
      const std::string theirs = Lower(listed.operands[i]);
      const std::string& ours = operands[i];
      if (IsRegisterOperand(theirs)) {
        EXPECT_EQ(ours, Upper(theirs)) << "operand " << i;
        continue;
      }
      std::string theirExpr = listed.operands[i];
      std::string ourExpr = ours;
      std::int64_t mask = 0xFFFF;
      // The '#' or '/' prefix must appear on both sides and is then removed. An 8-bit immediate is
      // compared with the listing's value masked to 0xFF; MOV DPTR,#data16 and the other operands
      // use 0xFFFF.
      if (theirs[0] == '#' || theirs[0] == '/') {
        ASSERT_EQ(ours.substr(0, 1), theirs.substr(0, 1)) << "operand " << i;
        theirExpr.erase(0, 1);
        ourExpr.erase(0, 1);
        const bool wide = theirs[0] == '#' && listed.mnemonic == "mov" && Lower(listed.operands[0]) == "dptr";
        if (theirs[0] == '#' && !wide) mask = 0xFF;
      }
      // The scope selects the local labels, and the address stands for the listing's '.' location
      // counter.
      const auto theirValue = Evaluate(theirExpr, symbols, listed.scope, listed.address);
      if (!theirValue) {
        ADD_FAILURE() << "listing operand " << i << " not evaluated";
        continue;
      }
      const auto ourValue = ourExpr.rfind("0x", 0) == 0 && theirs[0] == '#'
                                ? std::optional<std::int64_t>(std::stoll(ourExpr.substr(2), nullptr, 16))
                                : OurValue(ourExpr, namer);
      if (!ourValue) {
        ADD_FAILURE() << "operand " << i << " not understood";
        continue;
      }
      EXPECT_EQ(*ourValue, *theirValue & mask) << "operand " << i;
      // The last operand of a jump or call is its target.
      if (decoded->target && i + 1 == operands.size()) {
        EXPECT_EQ(*decoded->target, *theirValue);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, SdccListing, ::testing::ValuesIn(Programs()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

// With names loaded a call names the function it calls.
TEST(SdccListingNames, CallsShowTheCalleeByName) {
  // The counter program must contain "lcall _accumulate". With the namer it reads "LCALL
  // accumulate", and without it a hex address.
  const Program program = Load("counter");
  const ListingNamer namer(program.listing);
  const auto call = std::find_if(program.listing.instructions.begin(), program.listing.instructions.end(),
                                 [](const ListedInstruction& in) {
                                   return in.mnemonic == "lcall" && in.operands == std::vector<std::string>{"_accumulate"};
                                 });
  ASSERT_NE(call, program.listing.instructions.end());
  const auto decoded = Disassemble(call->bytes.data(), call->bytes.size(), call->address, &namer);
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(decoded->text, "LCALL accumulate");
  const auto plain = Disassemble(call->bytes.data(), call->bytes.size(), call->address);
  ASSERT_TRUE(plain.has_value());
  EXPECT_EQ(plain->text.rfind("LCALL 0x", 0), 0u) << plain->text;
}

#else

// When no listing directory was configured, a skipped test of the same name reports why.
TEST(SdccListing, EveryInstructionAgrees) { GTEST_SKIP() << "sdcc was not found when the build was configured"; }

#endif

}  // namespace
}  // namespace morvid::disasm_test
