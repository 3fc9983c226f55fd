/*
 * Reads the .rst listings and .map files that SDCC's linker writes, and evaluates the assembler
 * expressions found in their operands. ReadListing walks a listing line by line. It collects
 * equates and labels into one symbol map, storing a local "NNNNN$" label under "scope/name" of the
 * last global label. It records code labels seen inside a CODE area, and it keeps every located
 * instruction with its bytes, its lowercased mnemonic and its split operands. ReadMapSymbols adds
 * the map's symbol values. Evaluate runs a recursive-descent Parser over one operand, resolving
 * names through SymbolTable::Lookup, with the instruction's address as the location counter.
 */
#include "sdcc_listing.h"

#include <cctype>
#include <fstream>
#include <regex>
#include <stdexcept>
#include <utility>

namespace morvid::disasm_test {
namespace {

// Bit addresses below 0x80 lie in RAM from byte 0x20, eight bits per byte. From 0x80 up, a bit
// address is its SFR byte plus the bit number.
constexpr std::int64_t kBitRamBase = 0x20;
constexpr std::int64_t kFirstSfr = 0x80;
constexpr int kBitsPerByte = 8;

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Trailing '\r' is trimmed as well, so listings with CRLF line ends still match the regexes. An
// all-blank string gives an empty string.
std::string Trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return std::string(text.substr(first, last - first + 1));
}

// Throwing makes a missing listing or map fail the test that loads it instead of yielding an empty
// result.
std::ifstream Open(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path);
  return in;
}

bool IsLocalLabel(std::string_view name) { return !name.empty() && name.back() == '$'; }

// Commas inside parentheses stay in the operand. Each piece is trimmed, and only an empty last
// piece is dropped.
std::vector<std::string> SplitOperands(std::string_view text) {
  std::vector<std::string> out;
  int depth = 0;
  std::string current;
  for (char c : text) {
    if (c == '(') ++depth;
    if (c == ')') --depth;
    if (c == ',' && depth == 0) {
      out.push_back(Trim(current));
      current.clear();
    } else {
      current += c;
    }
  }
  if (!Trim(current).empty()) out.push_back(Trim(current));
  return out;
}

// Recursive descent over one expression.
class Parser {
 public:
  Parser(std::string_view text, const SymbolTable& symbols, const std::string& scope, std::int64_t location)
      : text_(text), symbols_(symbols), scope_(scope), location_(location) {}

  // Fails when text is left over after the longest expression, e.g. "5 6", so a half-understood
  // operand never yields a value.
  std::optional<std::int64_t> Whole() {
    auto value = Bitwise();
    Skip();
    if (!value || pos_ != text_.size()) return std::nullopt;
    return value;
  }

 private:
  void Skip() {
    while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
  }
  // Skips whitespace before matching. After a failed match pos_ stays past that whitespace, which
  // every reader skips anyway.
  bool Take(std::string_view token) {
    Skip();
    if (text_.substr(pos_, token.size()) != token) return false;
    pos_ += token.size();
    return true;
  }
  // Lowest precedence. '^', '&' and '|' share one level and group left to right, so "1|2&3" is
  // (1|2)&3 = 3.
  std::optional<std::int64_t> Bitwise() {
    auto value = Shift();
    while (value) {
      char op = 0;
      for (const char candidate : {'^', '&', '|'}) {
        if (Take(std::string_view(&candidate, 1))) op = candidate;
        if (op != 0) break;
      }
      if (op == 0) break;
      auto rhs = Shift();
      if (!rhs) return std::nullopt;
      *value = op == '^' ? (*value ^ *rhs) : op == '&' ? (*value & *rhs) : (*value | *rhs);
    }
    return value;
  }
  // Shifts bind tighter than the bitwise operators and looser than '+'/'-', so "1+2<<3" is 3<<3 =
  // 24.
  std::optional<std::int64_t> Shift() {
    auto value = Sum();
    while (value) {
      if (Take(">>")) {
        auto rhs = Sum();
        if (!rhs) return std::nullopt;
        *value >>= *rhs;
      } else if (Take("<<")) {
        auto rhs = Sum();
        if (!rhs) return std::nullopt;
        *value <<= *rhs;
      } else {
        break;
      }
    }
    return value;
  }
  std::optional<std::int64_t> Sum() {
    auto value = Unary();
    while (value) {
      if (Take("+")) {
        auto rhs = Unary();
        if (!rhs) return std::nullopt;
        *value += *rhs;
      } else if (Take("-")) {
        auto rhs = Unary();
        if (!rhs) return std::nullopt;
        *value -= *rhs;
      } else {
        break;
      }
    }
    return value;
  }
  // A '.' directly after a primary, with no space between, makes a bit address. For example,
  // 0x21.3 gives (0x21-0x20)*8+3 = 11, and psw.7 gives 0xD0+7 = 0xD7.
  std::optional<std::int64_t> Unary() {
    if (Take("-")) {
      auto v = Unary();
      return v ? std::optional<std::int64_t>(-*v) : std::nullopt;
    }
    auto value = Primary();
    // BYTE.BIT
    if (value && pos_ < text_.size() && text_[pos_] == '.') {
      ++pos_;
      auto bit = Number();
      if (!bit) return std::nullopt;
      const std::int64_t byte = *value;
      return byte >= kFirstSfr ? byte + *bit : (byte - kBitRamBase) * kBitsPerByte + *bit;
    }
    return value;
  }
  // Reads the whole alphanumeric run so that trailing letters, as in "12h", leave characters
  // unused and the number is rejected. "0x" alone is not taken as hex, so it is rejected too.
  std::optional<std::int64_t> Number() {
    const std::size_t start = pos_;
    while (pos_ < text_.size() && std::isalnum(static_cast<unsigned char>(text_[pos_]))) ++pos_;
    const std::string digits(text_.substr(start, pos_ - start));
    if (digits.empty()) return std::nullopt;
    std::size_t used = 0;
    const bool hex = digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X');
    const std::int64_t value = std::stoll(hex ? digits.substr(2) : digits, &used, hex ? 16 : 10);
    if (used != digits.size() - (hex ? 2 : 0)) return std::nullopt;
    return value;
  }
  // Parentheses restart at the lowest level. A lone '.' is the location counter, so ". + 5" at
  // 0x006C is 0x0071. Digits ending in '$' are a local label, and other names may contain '_' and
  // '$'.
  std::optional<std::int64_t> Primary() {
    Skip();
    if (pos_ >= text_.size()) return std::nullopt;
    if (Take("(")) {
      auto value = Bitwise();
      if (!Take(")")) return std::nullopt;
      return value;
    }
    const char c = text_[pos_];
    if (c == '.') {  // the location counter: the instruction's own address
      ++pos_;
      return location_;
    }
    if (std::isdigit(static_cast<unsigned char>(c))) {
      // A local label such as 00102$ starts with digits too.
      std::size_t end = pos_;
      while (end < text_.size() && std::isdigit(static_cast<unsigned char>(text_[end]))) ++end;
      if (end < text_.size() && text_[end] == '$') {
        const std::string_view name = text_.substr(pos_, end + 1 - pos_);
        pos_ = end + 1;
        return symbols_.Lookup(name, scope_);
      }
      return Number();
    }
    const std::size_t start = pos_;
    while (pos_ < text_.size() &&
           (std::isalnum(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '_' || text_[pos_] == '$')) {
      ++pos_;
    }
    if (start == pos_) return std::nullopt;
    return symbols_.Lookup(text_.substr(start, pos_ - start), scope_);
  }

  std::string_view text_;
  const SymbolTable& symbols_;
  const std::string& scope_;
  std::int64_t location_;
  std::size_t pos_ = 0;
};

}  // namespace

// Equates are matched before located lines because they carry a value but no bytes. Only unlocated
// lines are searched for ".area", and an area counts as code when its attribute list contains
// "CODE".
Listing ReadListing(const std::string& path) {
  auto in = Open(path);
  // "      00006C E5 82            [12]  351 \tmov\ta,dpl": address, bytes,
  // optional cycles, listing line number, source.
  static const std::regex located(R"(^ {6}([0-9A-F]{6})((?: [0-9A-F]{2})*)\s+(?:\[\s*\d+\])?\s*(\d+) (.*)$)");
  // "                           000007   326 \tar7 = 0x07": an equate.
  static const std::regex equate(R"(^ {27}([0-9A-F]{6})\s+\d+ \s*([A-Za-z_$][\w$]*)\s*=.*$)");
  static const std::regex label(R"(^\s*([\w$]+)::?\s*(;.*)?$)");
  static const std::regex area(R"(\.area\s+\S+\s*\(([^)]*)\))");

  Listing listing;
  std::string scope;
  bool inCode = false;
  std::string raw;
  for (int lineNo = 1; std::getline(in, raw); ++lineNo) {
    std::smatch m;
    if (std::regex_match(raw, m, equate)) {
      listing.symbols[m[2]] = std::stoll(m[1], nullptr, 16);
      continue;
    }
    if (!std::regex_match(raw, m, located)) {
      // Unlocated lines may switch the area.
      std::smatch a;
      if (std::regex_search(raw, a, area)) inCode = a[1].str().find("CODE") != std::string::npos;
      continue;
    }
    const auto address = static_cast<std::uint16_t>(std::stoul(m[1], nullptr, 16));
    const std::string bytes = m[2];
    std::string source = m[4];
    // The comment is cut off before the label and instruction regexes run, so "label: ; note"
    // still counts as a label.
    if (const auto semi = source.find(';'); semi != std::string::npos) source.erase(semi);
    source = Trim(source);

    std::smatch l;
    if (std::regex_match(source, l, label)) {
      const std::string name = l[1];
      // Local labels are stored under the current global label, so the same 00001$ in two
      // functions does not collide. A global label opens the scope used by the following lines.
      if (IsLocalLabel(name)) {
        listing.symbols[scope + "/" + name] = address;
      } else {
        scope = name;
        listing.symbols[name] = address;
        if (inCode) listing.codeLabels[address] = name;
      }
      continue;
    }
    // Label-free lines without bytes, and directives such as .db that start with '.', are not
    // instructions.
    if (bytes.empty() || source.empty() || source[0] == '.') continue;

    ListedInstruction instruction;
    instruction.line = lineNo;
    instruction.address = address;
    instruction.scope = scope;
    // The captured bytes look like " E5 82": each byte takes three characters, and i + 1 skips the
    // leading space.
    for (std::size_t i = 0; i + 3 <= bytes.size(); i += 3) {
      instruction.bytes.push_back(static_cast<std::uint8_t>(std::stoul(bytes.substr(i + 1, 2), nullptr, 16)));
    }
    const auto gap = source.find_first_of(" \t");
    instruction.mnemonic = Lower(source.substr(0, gap));
    if (gap != std::string::npos) instruction.operands = SplitOperands(source.substr(gap));
    listing.instructions.push_back(std::move(instruction));
  }
  return listing;
}

// The area letter is optional. A later line with the same name overwrites the earlier value.
std::map<std::string, std::int64_t> ReadMapSymbols(const std::string& path) {
  auto in = Open(path);
  // "C:   0000006C  _accumulate     counter" (the space letter is optional).
  static const std::regex symbol(R"(^\s*(?:[A-Z]:)?\s+([0-9A-F]{8})\s+([A-Za-z_$][\w$]*)\b.*$)");
  std::map<std::string, std::int64_t> symbols;
  std::string raw;
  while (std::getline(in, raw)) {
    std::smatch m;
    if (std::regex_match(raw, m, symbol)) symbols[m[2]] = std::stoll(m[1], nullptr, 16);
  }
  return symbols;
}

// A local label is looked up only under the given scope. Listing symbols are searched before the
// map, and built-in SFRs last, lowercased so that "PSW" and "psw" both match.
std::optional<std::int64_t> SymbolTable::Lookup(std::string_view name, const std::string& scope) const {
  const std::string key(name);
  if (IsLocalLabel(name)) {
    auto it = listing_.symbols.find(scope + "/" + key);
    if (it != listing_.symbols.end()) return it->second;
    return std::nullopt;
  }
  if (auto it = listing_.symbols.find(key); it != listing_.symbols.end()) return it->second;
  if (auto it = map_.find(key); it != map_.end()) return it->second;
  if (auto sfr = BuiltinSfr(Lower(name))) return *sfr;
  return std::nullopt;
}

std::optional<std::int64_t> Evaluate(std::string_view expression, const SymbolTable& symbols,
                                     const std::string& scope, std::int64_t location) {
  return Parser(expression, symbols, scope, location).Whole();
}

std::optional<std::uint8_t> BuiltinSfr(std::string_view lowerName) {
  // std::less<> lets find take the string_view directly without building a std::string.
  static const std::map<std::string, std::uint8_t, std::less<>> kBuiltin = {
      {"p0", 0x80},   {"sp", 0x81},   {"dpl", 0x82},  {"dph", 0x83},  {"pcon", 0x87}, {"tcon", 0x88},
      {"tmod", 0x89}, {"tl0", 0x8A},  {"tl1", 0x8B},  {"th0", 0x8C},  {"th1", 0x8D},  {"p1", 0x90},
      {"scon", 0x98}, {"sbuf", 0x99}, {"p2", 0xA0},   {"ie", 0xA8},   {"p3", 0xB0},   {"ip", 0xB8},
      {"psw", 0xD0},  {"acc", 0xE0},  {"b", 0xF0},
  };
  const auto it = kBuiltin.find(lowerName);
  if (it == kBuiltin.end()) return std::nullopt;
  return it->second;
}

}  // namespace morvid::disasm_test
