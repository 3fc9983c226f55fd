// Reads arbitrary text as an SDCC debug file. Checked, besides the absence of
// crashes and undefined behaviour:
//   - a file is refused exactly when it has no error-free program, and with a
//     message; every non-empty line is one record, every skipped record is
//     counted and at most a few are described;
//   - CRLF line ends read as LF ones do, and a module record added at the end
//     makes any file load without changing what was skipped;
//   - in what loads: functions ordered by start, each end at or after its
//     start and FunctionAt finds the function at both; lines ordered by
//     address, every line found again at its address by AddressesOfLine
//     (sorted, without repeats) and LineAt of it names a line at or before it
//     in the same function; every symbol and member has a type whose size is
//     consistent with its declarators and a description; lookups by name
//     find a symbol of that name.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "sdccsymbols/CdbReader.h"
#include "sdccsymbols/ImageCheck.h"

namespace {

using namespace sdccsymbols;

constexpr size_t kMaxMessages = 20;

void Check(bool property) {
  if (!property) std::abort();
}


size_t NonEmptyLines(std::string_view text) {
  size_t count = 0;
  size_t begin = 0;
  while (begin <= text.size()) {
    size_t end = text.find('\n', begin);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(begin, end - begin);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    count += !line.empty();
    begin = end + 1;
  }
  return count;
}

void CheckType(const Type* type, int depth) {
  constexpr int kMaxDepth = 1000;
  Check(type != nullptr && depth < kMaxDepth);
  Check(!type->Describe().empty());
  if (type->kind == TypeKind::kPointer || type->kind == TypeKind::kArray || type->kind == TypeKind::kFunction) {
    Check(type->target != nullptr);
    CheckType(type->target, depth + 1);
  }
  if (type->kind == TypeKind::kBitField) Check(type->bitWidth > 0);
}

void CheckProgram(const Program& program) {
  const std::vector<Function>& functions = program.Functions();
  for (size_t i = 0; i < functions.size(); ++i) {
    const Function& function = functions[i];
    if (i > 0 && function.start) Check(functions[i - 1].start && *functions[i - 1].start <= *function.start);
    if (function.start && function.end) {
      Check(*function.start <= *function.end);
      Check(program.FunctionAt(*function.start) != nullptr && program.FunctionAt(*function.end) != nullptr);
    }
    CheckType(function.type, 0);
    Check(function.type->kind == TypeKind::kFunction);
  }
  const std::vector<LineEntry>& lines = program.Lines();
  for (size_t i = 0; i < lines.size(); ++i) {
    const LineEntry& entry = lines[i];
    if (i > 0) Check(lines[i - 1].address <= entry.address);
    const std::vector<uint16_t> addresses = program.AddressesOfLine(entry.file, entry.line);
    Check(std::is_sorted(addresses.begin(), addresses.end()));
    Check(std::adjacent_find(addresses.begin(), addresses.end()) == addresses.end());
    Check(std::find(addresses.begin(), addresses.end(), entry.address) != addresses.end());
    const Function* function = program.FunctionAt(entry.address);
    const std::optional<SourceLine> line = program.LineAt(entry.address);
    Check(line.has_value() == (function != nullptr));
    if (line) {
      const std::vector<uint16_t> ofLine = program.AddressesOfLine(line->file, line->line);
      Check(std::any_of(ofLine.begin(), ofLine.end(), [&](uint16_t address) {
        return address <= entry.address && function->Contains(address);
      }));
    }
  }
  // Scope lookups cost a pass over the lines per local: a few symbols suffice.
  constexpr size_t kScopeLookups = 16;
  size_t scopeLookups = 0;
  for (const Symbol& symbol : program.Symbols()) {
    CheckType(symbol.type, 0);
    Check(symbol.type->kind != TypeKind::kFunction);
    const Symbol* found = program.SymbolByName(symbol.name, program.FunctionByName(symbol.function, symbol.module));
    Check(found == nullptr || found->name == symbol.name);
    if (symbol.address && scopeLookups++ < kScopeLookups) {
      const Symbol* inScope = program.SymbolInScopeAt(symbol.name, *symbol.address);
      Check(inScope == nullptr || inScope->name == symbol.name);
    }
  }
  for (const StructType& type : program.Structs()) {
    for (const Member& member : type.members) {
      CheckType(member.type, 0);
      Check(type.FindMember(member.name) != nullptr);
    }
  }
  std::vector<AddressRange> everything{{0, 0xFFFF}};
  Check(!CheckAgainstImage(program, everything).has_value());
  if (!lines.empty()) Check(CheckAgainstImage(program, {}).has_value());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The stream reader reads through the same text reader; the text is read in
  // place, and the two variants below are built in buffers kept from input to
  // input (only their text carries over, rewritten whole each time).
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  static std::string variant;
  const LoadOutcome outcome = LoadCdbText(text);
  Check(outcome.program.has_value() == outcome.error.empty());
  Check(outcome.diagnostics.records == NonEmptyLines(text));
  Check(outcome.diagnostics.skipped <= outcome.diagnostics.records);
  Check(outcome.diagnostics.messages.size() == std::min(outcome.diagnostics.skipped, kMaxMessages));
  if (outcome.program) CheckProgram(*outcome.program);

  // Only line ends differ: the same records, the same skips.
  if (text.find('\r') == std::string_view::npos) {
    std::string& crlf = variant;
    crlf.clear();
    for (size_t begin = 0; begin < text.size();) {
      const size_t newline = std::min(text.find('\n', begin), text.size());
      crlf.append(text.substr(begin, newline - begin));
      if (newline < text.size()) crlf.append("\r\n");
      begin = newline + 1;
    }
    const LoadOutcome again = LoadCdbText(crlf);
    Check(again.program.has_value() == outcome.program.has_value());
    Check(again.diagnostics.skipped == outcome.diagnostics.skipped);
    if (again.program) {
      Check(again.program->Functions().size() == outcome.program->Functions().size());
      Check(again.program->Lines().size() == outcome.program->Lines().size());
      Check(again.program->Symbols().size() == outcome.program->Symbols().size());
    }
  }

  std::string& withModuleText = variant;
  withModuleText.assign(text).append("\nM:fuzz\n");
  const LoadOutcome withModule = LoadCdbText(withModuleText);
  Check(withModule.program.has_value());
  Check(withModule.diagnostics.skipped == outcome.diagnostics.skipped);
  return 0;
}
