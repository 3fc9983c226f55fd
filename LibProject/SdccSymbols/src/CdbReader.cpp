/*
 * Turns the text of an SDCC .cdb file into a Program. LoadCdbText splits the text into lines and
 * hands each line to a RecordReader. The reader dispatches on the leading letter to a reader for
 * module, symbol, function, struct or linker records, and all of them feed one ProgramBuilder.
 * Symbol, function and struct member records share ParseSymbolRecord for their common fields. A
 * record that cannot be used yields a reason, which is noted against its line while reading goes
 * on; at the end the builder either yields the program or the load is refused.
 */
#include "sdccsymbols/CdbReader.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>
#include <string_view>

#include "ProgramBuilder.h"
#include "RecordText.h"
#include "TypeChain.h"

namespace sdccsymbols {

namespace {

// Linker addresses are parsed into 32 bits but stored as uint16_t, so larger ones are skipped and
// 0x10000 is never truncated to 0x0000.
constexpr uint32_t kMaxCodeAddress = 0xFFFF;

// The address-space letter of symbol and function records.
std::optional<Space> SpaceOfLetter(char letter, bool onStack) {
  // Only 'B' depends on the on-stack flag, giving the internal stack or internal RAM; 'C' and 'D'
  // both mean code. Any unlisted letter yields none, and the caller skips the record, naming that
  // letter.
  switch (letter) {
    case 'A': return Space::kExternalStack;
    case 'B': return onStack ? Space::kInternalStack : Space::kInternalRam;
    case 'C':
    case 'D': return Space::kCode;
    case 'E': return Space::kInternalRam;
    case 'F': return Space::kExternalRam;
    case 'G': return Space::kIndirectRam;
    case 'H': return Space::kBit;
    case 'I': return Space::kSfr;
    case 'J': return Space::kSbit;
    case 'P': return Space::kPagedExternalRam;
    case 'R': return Space::kRegisters;
    case 'Z': return Space::kNone;
    default: return std::nullopt;
  }
}

// "<scoped>(<type chain>),<space>,<on stack>,<stack>[,<more>...][,[r1,r2]]",
// the common shape of symbol, function and struct member records.
struct SymbolRecord {
  ScopedName scoped;
  const Type* type = nullptr;
  Placement placement;
  // The fields after the stack offset, still joined by ','; none when the
  // stack offset is the last field.
  std::optional<std::string_view> extra;
};

// The text up to the next separator, which is taken off text with it;
// none when there is no separator left.
std::optional<std::string_view> TakeField(std::string_view& text, char separator) {
  // With text "R,0,0" this returns "R" and leaves "0,0". With "0" it returns none and leaves text
  // untouched, which lets the caller take a last field whole.
  const size_t end = text.find(separator);
  if (end == std::string_view::npos) return std::nullopt;
  const std::string_view field = text.substr(0, end);
  text.remove_prefix(end + 1);
  return field;
}

std::optional<SymbolRecord> ParseSymbolRecord(std::string_view text, std::deque<Type>& arena,
                                              std::optional<SkipReason>& reason) {
  // Only the first '(' and the first ')' after it bound the type chain.
  const size_t open = text.find('(');
  const size_t close = text.find(')', open);
  if (open == std::string_view::npos || close == std::string_view::npos) {
    reason = "no type chain";
    return std::nullopt;
  }
  SymbolRecord record;
  const std::optional<ScopedName> scoped = ParseScopedName(text.substr(0, open));
  if (!scoped) {
    reason = "malformed scope and name";
    return std::nullopt;
  }
  record.scoped = *scoped;
  record.type = ParseTypeChain(text.substr(open + 1, close - open - 1), arena);
  if (record.type == nullptr) {
    reason = "malformed type chain";
    return std::nullopt;
  }
  std::string_view rest = text.substr(close + 1);
  std::string_view registerList;
  // A register list must come last, after a ',' and closed by the record's final ']'. For
  // ",R,0,0,[r6,r7]" the bracket is at 7, registerList is "r6,r7" and rest becomes ",R,0,0". An
  // empty "[]" leaves no registers, which is the shape Symbol::OptimisedAway tests for.
  const size_t bracket = rest.find('[');
  if (bracket != std::string_view::npos) {
    if (rest.back() != ']' || bracket == 0 || rest[bracket - 1] != ',') {
      reason = "malformed register list";
      return std::nullopt;
    }
    registerList = rest.substr(bracket + 1, rest.size() - bracket - 2);
    rest = rest.substr(0, bracket - 1);
  }
  if (rest.empty() || rest.front() != ',') {
    reason = "no address space";
    return std::nullopt;
  }
  // Space, on-stack flag and stack offset, each up to the next ',' (the
  // offset up to the end when nothing follows it).
  rest.remove_prefix(1);
  const std::optional<std::string_view> spaceText = TakeField(rest, ',');
  const std::optional<std::string_view> onStackText = spaceText ? TakeField(rest, ',') : std::nullopt;
  std::optional<std::string_view> stackText;
  // Each field is taken only when the one before it was found. The stack offset is either followed
  // by ',' and the extra fields, or it is the whole remainder, so "R,0,0" gives space R, flag 0,
  // offset 0 and no extra.
  if (onStackText) {
    stackText = TakeField(rest, ',');
    if (stackText) {
      record.extra = rest;
    } else {
      stackText = rest;
    }
  }
  // Both numbers are parsed only when all three fields exist, so one check covers missing fields
  // and bad digits alike; the space must also be a single letter.
  const std::optional<uint32_t> onStack = stackText ? ParseDecimal(*onStackText) : std::nullopt;
  const std::optional<int32_t> stack = stackText ? ParseSignedDecimal(*stackText) : std::nullopt;
  if (!spaceText || spaceText->size() != 1 || !onStack || !stack) {
    reason = "malformed address space fields";
    return std::nullopt;
  }
  const std::optional<Space> space = SpaceOfLetter(spaceText->front(), *onStack != 0);
  if (!space) {
    reason = SkipReason("unknown address space ", *spaceText);
    return std::nullopt;
  }
  record.placement.space = *space;
  record.placement.onStack = *onStack != 0;
  record.placement.stackOffset = *stack;
  // An empty name, as in "r6,,r7", refuses the whole record rather than dropping one register.
  if (!registerList.empty()) {
    for (std::string_view name : Split(registerList, ',')) {
      if (name.empty()) {
        reason = "empty register name";
        return std::nullopt;
      }
      record.placement.registers.emplace_back(name);
    }
  }
  return record;
}

class RecordReader {
 public:
  // Returns the reason when the record is skipped.
  std::optional<SkipReason> Read(std::string_view record, std::size_t lineNumber) {
    lineNumber_ = lineNumber;
    // A record is a type letter, then ':', then a body. lineNumber_ is kept for ReadLinker, which
    // passes it on with each address.
    if (record.size() < 2 || record[1] != ':') return "not a record";
    const std::string_view body = record.substr(2);
    switch (record[0]) {
      case 'M': return ReadModule(body);
      case 'S': return ReadSymbol(body);
      case 'F': return ReadFunction(body);
      case 'T': return ReadStruct(body);
      case 'L': return ReadLinker(body);
      default: return SkipReason("unknown record type ", record.substr(0, 1));
    }
  }

  ProgramBuilder& Builder() { return builder_; }

 private:
  std::optional<SkipReason> ReadModule(std::string_view name) {
    if (name.empty()) return "module without a name";
    builder_.BeginModule(std::string(name));
    return std::nullopt;
  }

  std::optional<SkipReason> ReadSymbol(std::string_view body) {
    std::optional<SkipReason> reason;
    std::optional<SymbolRecord> record = ParseSymbolRecord(body, builder_.Arena(), reason);
    if (!record) return reason;
    // Kind 'S' is a struct member, which is read only inside a T record.
    if (record->scoped.kind == 'S') return "struct member outside a struct record";
    builder_.AddSymbol(record->scoped, record->type, std::move(record->placement));
    return std::nullopt;
  }

  // After the symbol fields: interrupt flag, interrupt number, register bank.
  std::optional<SkipReason> ReadFunction(std::string_view body) {
    std::optional<SkipReason> reason;
    const std::optional<SymbolRecord> record = ParseSymbolRecord(body, builder_.Arena(), reason);
    if (!record) return reason;
    if (record->scoped.kind != 'G' && record->scoped.kind != 'F') return "function with local scope";
    if (record->type->kind != TypeKind::kFunction) return "function record of a type that is no function";
    FunctionAttributes attributes;
    // In a function record, the stack field of the common record carries the frame size.
    attributes.stackSize = record->placement.stackOffset;
    // Three fields or more; those after the third are not read.
    std::string_view extra = record->extra.value_or(std::string_view());
    // Extra "1,5,2" gives interrupt flag 1, number 5 and bank 2, and anything after the bank is
    // ignored. With only two fields, as in "1,5", numberText is none and the function is added
    // with default attributes: no interrupt, bank 0.
    const std::optional<std::string_view> isInterruptText = record->extra ? TakeField(extra, ',') : std::nullopt;
    const std::optional<std::string_view> numberText = isInterruptText ? TakeField(extra, ',') : std::nullopt;
    if (numberText) {
      const std::optional<uint32_t> isInterrupt = ParseDecimal(*isInterruptText);
      const std::optional<uint32_t> number = ParseDecimal(*numberText);
      const std::optional<uint32_t> bank = ParseDecimal(extra.substr(0, extra.find(',')));
      constexpr uint32_t kMaxInterrupt = 255;
      constexpr uint32_t kMaxBank = 3;
      // Out-of-range values skip the function rather than wrapping into the uint8_t fields; banks
      // run 0..3.
      if (!isInterrupt || !number || !bank || *number > kMaxInterrupt || *bank > kMaxBank) {
        return "malformed interrupt fields";
      }
      attributes.isInterrupt = *isInterrupt != 0;
      attributes.interruptNumber = static_cast<uint8_t>(*number);
      attributes.registerBank = static_cast<uint8_t>(*bank);
    }
    builder_.AddFunction(record->scoped, record->type, attributes);
    return std::nullopt;
  }

  // "F<module>$<name>[({offset}S:S$member$...(...),Z,0,0)...]"
  std::optional<SkipReason> ReadStruct(std::string_view body) {
    const size_t open = body.find('[');
    if (open == std::string_view::npos || body.back() != ']') return "struct without a member list";
    // Exactly one '$' between module and name.
    const std::string_view head = body.substr(0, open);
    // For "Fmain$point" the module is "main", with its leading 'F' dropped when stored, and the
    // name is "point". A second '$', an empty name or a bare "F" refuses the struct.
    const size_t dollar = head.find('$');
    const std::string_view module = head.substr(0, dollar);
    const std::string_view name = dollar == std::string_view::npos ? std::string_view() : head.substr(dollar + 1);
    if (dollar == std::string_view::npos || name.find('$') != std::string_view::npos || module.size() < 2 ||
        module[0] != 'F' || name.empty()) {
      return "malformed struct name";
    }
    std::vector<Member> members;
    std::string_view list = body.substr(open + 1, body.size() - open - 2);
    while (!list.empty()) {
      // One member: "(" "{offset}" record ")", the record holding "(type)".
      if (list.front() != '(' || list.size() < 2 || list[1] != '{') return "malformed member";
      const size_t offsetEnd = list.find('}');
      size_t end = offsetEnd;
      // Depth starts at 1 for the member's own '('. The scan after '}' counts every parenthesis
      // until the one that closes the member, so the type chain's pair inside it is passed over.
      // With no '}' the loop never runs.
      for (int depth = 1; end != std::string_view::npos && depth > 0;) {
        end = list.find_first_of("()", end + 1);
        if (end != std::string_view::npos) depth += list[end] == '(' ? 1 : -1;
      }
      if (offsetEnd == std::string_view::npos || end == std::string_view::npos) return "unterminated member";
      const std::optional<uint32_t> offset = ParseDecimal(list.substr(2, offsetEnd - 2));
      const std::string_view memberText = list.substr(offsetEnd + 1, end - offsetEnd - 1);
      // The text between '}' and that ')' must be an "S:" record. The member's offset comes from
      // the braces, and only its name and type are kept.
      if (!offset || memberText.substr(0, 2) != "S:") return "malformed member";
      std::optional<SkipReason> reason;
      const std::optional<SymbolRecord> member = ParseSymbolRecord(memberText.substr(2), builder_.Arena(), reason);
      // One bad member skips the whole struct.
      if (!member) {
        reason->lead = "member: ";
        return reason;
      }
      members.push_back(Member{std::string(member->scoped.name), *offset, member->type});
      list.remove_prefix(end + 1);
    }
    builder_.AddStruct(std::string(module.substr(1)), std::string(name), std::move(members));
    return std::nullopt;
  }

  std::optional<SkipReason> ReadLinker(std::string_view body) {
    // The address follows the last ':'. For "C$main.c$12$1_0$3:1A4" the address is 0x1A4, and
    // "main.c$12$1_0$3" goes to ReadLine.
    const size_t colon = body.rfind(':');
    if (colon == std::string_view::npos) return "linker record without an address";
    const std::optional<uint32_t> address = ParseHex(body.substr(colon + 1));
    if (!address) return "malformed address";
    if (*address > kMaxCodeAddress) return "address beyond 64 KB";
    const auto address16 = static_cast<uint16_t>(*address);
    const std::string_view what = body.substr(0, colon);
    if (what.substr(0, 2) == "C$") return ReadLine(what.substr(2), address16);
    if (what.substr(0, 2) == "A$") return ReadAsmLine(what.substr(2), address16);
    // Any other linker record gives the address of a scoped name; a leading 'X' marks it as the
    // end rather than the start.
    const bool end = !what.empty() && what.front() == 'X';
    const std::optional<ScopedName> scoped = ParseScopedName(end ? what.substr(1) : what);
    if (!scoped || scoped->kind == 'S') return "malformed linker record";
    builder_.AddAddress(*scoped, address16, end, lineNumber_);
    return std::nullopt;
  }

  // "<file>$<line>$<level>$<block>"; the file name may itself hold '$'.
  std::optional<SkipReason> ReadLine(std::string_view text, uint16_t address) {
    // The three fields after the file, taken from the end.
    std::string_view trailing[3];
    std::string_view file = text;
    for (size_t i = std::size(trailing); i-- > 0;) {
      const size_t dollar = file.rfind('$');
      if (dollar == std::string_view::npos) return "malformed line record";
      trailing[i] = file.substr(dollar + 1);
      file = file.substr(0, dollar);
    }
    const std::string_view levelText = trailing[1].substr(0, trailing[1].find('_'));
    const std::optional<uint32_t> line = ParseDecimal(trailing[0]);
    const std::optional<uint32_t> level = ParseDecimal(levelText);
    const std::optional<uint32_t> block = ParseDecimal(trailing[2]);
    if (file.empty() || !line || !level || !block) return "malformed line record";
    builder_.AddLine(std::string(file), *line, Scope{*level, *block}, address);
    return std::nullopt;
  }

  // "<module>$<line>"
  std::optional<SkipReason> ReadAsmLine(std::string_view text, uint16_t address) {
    // The last '$' splits off the line, so the module name may hold '$'; a dollar at 0 means an
    // empty module name.
    const size_t dollar = text.rfind('$');
    const std::optional<uint32_t> line = dollar == std::string_view::npos ? std::nullopt : ParseDecimal(text.substr(dollar + 1));
    if (!line || dollar == 0) return "malformed assembler line record";
    builder_.AddAsmLine(text.substr(0, dollar), *line, address);
    return std::nullopt;
  }

  ProgramBuilder builder_;
  std::size_t lineNumber_ = 0;
};

}  // namespace

LoadOutcome LoadCdbText(std::string_view text) {
  LoadOutcome outcome;
  RecordReader reader;
  std::size_t lineNumber = 0;
  // Lines as std::getline gives them: a last line without its '\n' counts,
  // nothing after a final '\n' does.
  for (size_t begin = 0; begin < text.size();) {
    // A last line without '\n' ends at text.size(), and begin then passes the end. So "a\nb" is
    // two lines and "a\n" is one.
    const size_t newline = std::min(text.find('\n', begin), text.size());
    std::string_view line = text.substr(begin, newline - begin);
    begin = newline + 1;
    // Empty lines still advance the count, so noted line numbers match the file.
    ++lineNumber;
    // Dropping a trailing '\r' makes files with CRLF endings read the same.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    ++outcome.diagnostics.records;
    if (const std::optional<SkipReason> reason = reader.Read(line, lineNumber)) {
      NoteSkipped(outcome.diagnostics, lineNumber, *reason);
    }
  }
  // With nothing usable the program stays empty, but the diagnostics of the lines read are still
  // returned.
  if (!reader.Builder().AnythingUsable()) {
    outcome.error = "not an SDCC debug file: no module, function, symbol or line record in it";
    return outcome;
  }
  outcome.program = reader.Builder().Finish(outcome.diagnostics);
  return outcome;
}

LoadOutcome LoadCdb(std::istream& in) {
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  return LoadCdbText(text);
}

LoadOutcome LoadCdbFile(const std::filesystem::path& path) {
  // Binary mode does no line-ending translation, since LoadCdbText drops the '\r' itself.
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    LoadOutcome outcome;
    outcome.error = "cannot open " + path.string();
    return outcome;
  }
  return LoadCdb(in);
}

}  // namespace sdccsymbols
