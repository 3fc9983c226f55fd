// Reads what SDCC's assembler and linker write for a program: the relocated
// listing (.rst) with every instruction's address, bytes and source text, and
// the linker's map (.map) with the addresses of global symbols. Also
// evaluates the operand expressions of the listing (symbols, numbers, the
// location counter ".", + - >> << ^ & |, parentheses, BYTE.BIT) to numbers.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvid::disasm_test {

struct ListedInstruction {
  int line = 0;
  std::uint16_t address = 0;
  std::vector<std::uint8_t> bytes;
  std::string mnemonic;               // lower case as listed
  std::vector<std::string> operands;  // as listed, comment removed
  std::string scope;                  // the last non-local label before it
};

struct Listing {
  std::vector<ListedInstruction> instructions;
  // Equates and labels of the module; local labels ("00102$") are keyed
  // "scope/label".
  std::map<std::string, std::int64_t> symbols;
  // Non-local labels placed in code areas, by address.
  std::map<std::uint16_t, std::string> codeLabels;
};

// Throws std::runtime_error when the file cannot be read.
Listing ReadListing(const std::string& path);
std::map<std::string, std::int64_t> ReadMapSymbols(const std::string& path);

// Resolves the names an operand expression may use.
class SymbolTable {
 public:
  SymbolTable(const Listing& listing, const std::map<std::string, std::int64_t>& mapSymbols)
      : listing_(listing), map_(mapSymbols) {}
  std::optional<std::int64_t> Lookup(std::string_view name, const std::string& scope) const;

 private:
  const Listing& listing_;
  const std::map<std::string, std::int64_t>& map_;
};

// The value of an assembler expression, empty when it cannot be evaluated.
// BYTE.BIT gives the bit address of bit BIT of the bit-addressable byte BYTE;
// "." is `location`, the address of the instruction.
std::optional<std::int64_t> Evaluate(std::string_view expression, const SymbolTable& symbols,
                                     const std::string& scope, std::int64_t location);

// The addresses of the SFR names the assembler knows without declaration
// (lower case), e.g. acc, psw, dpl.
std::optional<std::uint8_t> BuiltinSfr(std::string_view lowerName);

}  // namespace morvid::disasm_test
