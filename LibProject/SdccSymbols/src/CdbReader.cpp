#include "sdccsymbols/CdbReader.h"

#include <fstream>
#include <optional>
#include <string_view>

#include "ProgramBuilder.h"
#include "RecordText.h"
#include "TypeChain.h"

namespace sdccsymbols {

namespace {

constexpr uint32_t kMaxCodeAddress = 0xFFFF;

// The address-space letter of symbol and function records.
std::optional<Space> SpaceOfLetter(char letter, bool onStack) {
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
  std::vector<std::string_view> extra;  // fields after the stack offset
};

std::optional<SymbolRecord> ParseSymbolRecord(std::string_view text, std::deque<Type>& arena, std::string& reason) {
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
  const std::vector<std::string_view> fields = Split(rest.substr(1), ',');
  const std::optional<uint32_t> onStack = fields.size() >= 3 ? ParseDecimal(fields[1]) : std::nullopt;
  const std::optional<int32_t> stack = fields.size() >= 3 ? ParseSignedDecimal(fields[2]) : std::nullopt;
  if (fields[0].size() != 1 || !onStack || !stack) {
    reason = "malformed address space fields";
    return std::nullopt;
  }
  const std::optional<Space> space = SpaceOfLetter(fields[0].front(), *onStack != 0);
  if (!space) {
    reason = "unknown address space " + std::string(fields[0]);
    return std::nullopt;
  }
  record.placement.space = *space;
  record.placement.onStack = *onStack != 0;
  record.placement.stackOffset = *stack;
  record.extra.assign(fields.begin() + 3, fields.end());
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
  std::optional<std::string> Read(std::string_view record, std::size_t lineNumber) {
    lineNumber_ = lineNumber;
    if (record.size() < 2 || record[1] != ':') return "not a record";
    const std::string_view body = record.substr(2);
    switch (record[0]) {
      case 'M': return ReadModule(body);
      case 'S': return ReadSymbol(body);
      case 'F': return ReadFunction(body);
      case 'T': return ReadStruct(body);
      case 'L': return ReadLinker(body);
      default: return "unknown record type " + std::string(1, record[0]);
    }
  }

  ProgramBuilder& Builder() { return builder_; }

 private:
  std::optional<std::string> ReadModule(std::string_view name) {
    if (name.empty()) return "module without a name";
    builder_.BeginModule(std::string(name));
    return std::nullopt;
  }

  std::optional<std::string> ReadSymbol(std::string_view body) {
    std::string reason;
    std::optional<SymbolRecord> record = ParseSymbolRecord(body, builder_.Arena(), reason);
    if (!record) return reason;
    if (record->scoped.kind == 'S') return "struct member outside a struct record";
    builder_.AddSymbol(record->scoped, record->type, std::move(record->placement));
    return std::nullopt;
  }

  // After the symbol fields: interrupt flag, interrupt number, register bank.
  std::optional<std::string> ReadFunction(std::string_view body) {
    std::string reason;
    const std::optional<SymbolRecord> record = ParseSymbolRecord(body, builder_.Arena(), reason);
    if (!record) return reason;
    if (record->scoped.kind != 'G' && record->scoped.kind != 'F') return "function with local scope";
    if (record->type->kind != TypeKind::kFunction) return "function record of a type that is no function";
    FunctionAttributes attributes;
    attributes.stackSize = record->placement.stackOffset;
    constexpr size_t kInterruptFields = 3;
    if (record->extra.size() >= kInterruptFields) {
      const std::optional<uint32_t> isInterrupt = ParseDecimal(record->extra[0]);
      const std::optional<uint32_t> number = ParseDecimal(record->extra[1]);
      const std::optional<uint32_t> bank = ParseDecimal(record->extra[2]);
      constexpr uint32_t kMaxInterrupt = 255;
      constexpr uint32_t kMaxBank = 3;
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
  std::optional<std::string> ReadStruct(std::string_view body) {
    const size_t open = body.find('[');
    if (open == std::string_view::npos || body.back() != ']') return "struct without a member list";
    const std::vector<std::string_view> head = Split(body.substr(0, open), '$');
    if (head.size() != 2 || head[0].size() < 2 || head[0][0] != 'F' || head[1].empty()) {
      return "malformed struct name";
    }
    std::vector<Member> members;
    std::string_view list = body.substr(open + 1, body.size() - open - 2);
    while (!list.empty()) {
      // One member: "(" "{offset}" record ")", the record holding "(type)".
      if (list.front() != '(' || list.size() < 2 || list[1] != '{') return "malformed member";
      const size_t offsetEnd = list.find('}');
      size_t end = offsetEnd;
      for (int depth = 1; end != std::string_view::npos && depth > 0;) {
        end = list.find_first_of("()", end + 1);
        if (end != std::string_view::npos) depth += list[end] == '(' ? 1 : -1;
      }
      if (offsetEnd == std::string_view::npos || end == std::string_view::npos) return "unterminated member";
      const std::optional<uint32_t> offset = ParseDecimal(list.substr(2, offsetEnd - 2));
      const std::string_view memberText = list.substr(offsetEnd + 1, end - offsetEnd - 1);
      if (!offset || memberText.substr(0, 2) != "S:") return "malformed member";
      std::string reason;
      const std::optional<SymbolRecord> member = ParseSymbolRecord(memberText.substr(2), builder_.Arena(), reason);
      if (!member) return "member: " + reason;
      members.push_back(Member{std::string(member->scoped.name), *offset, member->type});
      list.remove_prefix(end + 1);
    }
    builder_.AddStruct(std::string(head[0].substr(1)), std::string(head[1]), std::move(members));
    return std::nullopt;
  }

  std::optional<std::string> ReadLinker(std::string_view body) {
    const size_t colon = body.rfind(':');
    if (colon == std::string_view::npos) return "linker record without an address";
    const std::optional<uint32_t> address = ParseHex(body.substr(colon + 1));
    if (!address) return "malformed address";
    if (*address > kMaxCodeAddress) return "address beyond 64 KB";
    const auto address16 = static_cast<uint16_t>(*address);
    const std::string_view what = body.substr(0, colon);
    if (what.substr(0, 2) == "C$") return ReadLine(what.substr(2), address16);
    if (what.substr(0, 2) == "A$") return ReadAsmLine(what.substr(2), address16);
    const bool end = !what.empty() && what.front() == 'X';
    const std::optional<ScopedName> scoped = ParseScopedName(end ? what.substr(1) : what);
    if (!scoped || scoped->kind == 'S') return "malformed linker record";
    builder_.AddAddress(*scoped, address16, end, lineNumber_);
    return std::nullopt;
  }

  // "<file>$<line>$<level>$<block>"; the file name may itself hold '$'.
  std::optional<std::string> ReadLine(std::string_view text, uint16_t address) {
    const std::vector<std::string_view> fields = Split(text, '$');
    constexpr size_t kTrailingFields = 3;
    if (fields.size() <= kTrailingFields) return "malformed line record";
    const size_t n = fields.size();
    const std::string_view file = text.substr(0, text.size() - fields[n - 1].size() - fields[n - 2].size() -
                                                     fields[n - 3].size() - kTrailingFields);
    const std::string_view levelText = fields[n - 2].substr(0, fields[n - 2].find('_'));
    const std::optional<uint32_t> line = ParseDecimal(fields[n - 3]);
    const std::optional<uint32_t> level = ParseDecimal(levelText);
    const std::optional<uint32_t> block = ParseDecimal(fields[n - 1]);
    if (file.empty() || !line || !level || !block) return "malformed line record";
    builder_.AddLine(std::string(file), *line, Scope{*level, *block}, address);
    return std::nullopt;
  }

  // "<module>$<line>"
  std::optional<std::string> ReadAsmLine(std::string_view text, uint16_t address) {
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

LoadOutcome LoadCdb(std::istream& in) {
  LoadOutcome outcome;
  RecordReader reader;
  std::string line;
  std::size_t lineNumber = 0;
  while (std::getline(in, line)) {
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    ++outcome.diagnostics.records;
    if (const std::optional<std::string> reason = reader.Read(line, lineNumber)) {
      NoteSkipped(outcome.diagnostics, lineNumber, *reason);
    }
  }
  if (!reader.Builder().AnythingUsable()) {
    outcome.error = "not an SDCC debug file: no module, function, symbol or line record in it";
    return outcome;
  }
  outcome.program = reader.Builder().Finish(outcome.diagnostics);
  return outcome;
}

LoadOutcome LoadCdbFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    LoadOutcome outcome;
    outcome.error = "cannot open " + path.string();
    return outcome;
  }
  return LoadCdb(in);
}

}  // namespace sdccsymbols
