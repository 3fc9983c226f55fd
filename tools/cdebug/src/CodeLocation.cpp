/*
 * Turns a user's location text into a code address and tells addresses back. The head before the
 * first colon is tried as a number, then as a source file of the program, then as a function name,
 * and what follows goes to ParseHits. Files match by their recorded name or its last path
 * component, while functions match by exact name.
 */
#include "cdebug/CodeLocation.h"

#include <charconv>
#include <cstdio>
#include <limits>

namespace morvid::cdebug {
namespace {

// 0x10000 and above are refused as addresses.
constexpr uint32_t kCodeTop = 0xFFFF;

// Decimal or 0x hexadecimal, all of it.
bool ParseUnsigned(std::string_view text, uint32_t* value) {
  int base = 10;
  // The size must exceed 2, so a bare "0x" stays whole and fails in base 10 at the 'x'.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    base = 16;
  }
  if (text.empty()) return false;
  // The whole text must be consumed, so "12abc" or "3x" is refused; a value too big for uint32_t
  // also fails.
  const auto [end, problem] = std::from_chars(text.data(), text.data() + text.size(), *value, base);
  return problem == std::errc() && end == text.data() + text.size();
}

std::string_view LastComponent(std::string_view path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// HITS[:CMD] after a location.
bool ParseHits(std::string_view rest, bool withHits, CodeLocation* location, std::string* error) {
  // No rest leaves hits at 1 and no command, even when hit counts are not taken.
  if (rest.empty()) return true;
  if (!withHits) {
    *error = "a hit count is taken by breakpoints only";
    return false;
  }
  const std::size_t colon = rest.find(':');
  const std::string_view hits = rest.substr(0, colon);
  // An empty count before a colon, as in "f::cmd", keeps the count at 1 and still takes the
  // command.
  if (!hits.empty() && (!ParseUnsigned(hits, &location->hits) || location->hits == 0)) {
    *error = "bad hit count '" + std::string(hits) + "' (1 up)";
    return false;
  }
  // The command keeps any further colons: "f:2:a:b" gives hits 2 and command "a:b".
  if (colon != std::string_view::npos) location->command = std::string(rest.substr(colon + 1));
  return true;
}

// The first line at or after `line` in `file` that has code.
std::optional<uint16_t> LineAddress(const sdccsymbols::Program& program, std::string_view file, uint32_t line) {
  // Scanning stops at the file's highest recorded line, so a line past its last code gives no
  // address.
  uint32_t last = 0;
  for (const sdccsymbols::LineEntry& entry : program.Lines()) {
    if (entry.file == file || LastComponent(entry.file) == file) last = std::max(last, entry.line);
  }
  for (uint32_t at = line; at <= last; ++at) {
    const std::vector<uint16_t> addresses = program.AddressesOfLine(file, at);
    if (!addresses.empty()) return addresses.front();
  }
  return std::nullopt;
}

}  // namespace

bool IsSourceFile(const sdccsymbols::Program& program, std::string_view name) {
  for (const sdccsymbols::Module& module : program.Modules()) {
    for (const std::string& file : module.sourceFiles) {
      if (file == name || LastComponent(file) == name) return true;
    }
  }
  return false;
}

uint16_t FunctionBreakAddress(const sdccsymbols::Program& program, const sdccsymbols::Function& function) {
  const uint16_t start = function.start.value_or(0);
  // The line records at the start: the opening line alone when entry code
  // follows; a further line there when the body starts at once. A function
  // written on one line has no other line: its start.
  std::optional<uint32_t> openingLine;
  for (const sdccsymbols::LineEntry& entry : program.Lines()) {
    if (entry.address < start || !function.Contains(entry.address)) continue;
    if (entry.address == start) {
      // Two different lines recorded at the start mean the body begins there.
      if (openingLine && *openingLine != entry.line) return start;
      openingLine = entry.line;
      continue;
    }
    if (!openingLine || entry.line != *openingLine) return entry.address;
  }
  return start;
}

bool ParseCodeLocation(std::string_view text, const sdccsymbols::Program* program, bool withHits,
                       CodeLocation* location, std::string* error) {
  *location = CodeLocation{};
  // Only the first colon splits here; `rest` keeps the later ones for the line and hit count.
  const std::size_t colon = text.find(':');
  const std::string_view head = text.substr(0, colon);
  const std::string_view rest = colon == std::string_view::npos ? std::string_view{} : text.substr(colon + 1);
  uint32_t number = 0;
  // Numbers are tried first, so a file or function named by digits can never be reached.
  if (ParseUnsigned(head, &number)) {
    if (number > kCodeTop) {
      *error = "bad address '" + std::string(head) + "' (0 to 0xffff)";
      return false;
    }
    location->address = static_cast<uint16_t>(number);
    return ParseHits(rest, withHits, location, error);
  }
  // For example ":3", where nothing comes before the colon.
  if (head.empty()) {
    *error = "no location in '" + std::string(text) + "'";
    return false;
  }
  if (program == nullptr) {
    *error = "'" + std::string(head) + "' is not an address (0 to 0xffff), and no symbols are loaded for C names";
    return false;
  }
  if (IsSourceFile(*program, head)) {
    // In FILE:LINE:HITS:CMD the first colon of `rest` ends the line number.
    const std::size_t lineEnd = rest.find(':');
    const std::string_view lineText = rest.substr(0, lineEnd);
    uint32_t line = 0;
    if (!ParseUnsigned(lineText, &line) || line == 0) {
      *error = "'" + std::string(text) + "' needs a line number after the file name (FILE:LINE)";
      return false;
    }
    const std::optional<uint16_t> address = LineAddress(*program, head, line);
    if (!address) {
      *error = "no code at or after " + std::string(head) + ":" + std::string(lineText);
      return false;
    }
    location->address = *address;
    return ParseHits(lineEnd == std::string_view::npos ? std::string_view{} : rest.substr(lineEnd + 1), withHits,
                     location, error);
  }
  const sdccsymbols::Function* function = program->FunctionByName(head);
  if (function == nullptr) {
    // When several match, the last one in Functions() order is taken.
    for (const sdccsymbols::Function& candidate : program->Functions()) {
      if (candidate.name == head) function = &candidate;  // a file-static one of any module
    }
  }
  // A function without a start address cannot hold a breakpoint and is reported as unknown.
  if (function == nullptr || !function->start) {
    *error = "no function or source file named '" + std::string(head) + "'";
    return false;
  }
  location->address = FunctionBreakAddress(*program, *function);
  return ParseHits(rest, withHits, location, error);
}

std::string DescribeAddress(const sdccsymbols::Program* program, uint16_t address) {
  if (program == nullptr) return "";
  const sdccsymbols::Function* function = program->FunctionAt(address);
  if (function == nullptr || !function->start) return "";
  std::string text = function->name;
  if (const std::optional<sdccsymbols::SourceLine> line = program->LineAt(address)) {
    return text + " at " + std::string(LastComponent(line->file)) + ":" + std::to_string(line->line);
  }
  char offset[16];
  // For example, start 0x60 and address 0x62 with no line record give "accumulate+0x2".
  std::snprintf(offset, sizeof offset, "+0x%x", address - *function->start);
  return text + offset;
}

}  // namespace morvid::cdebug
