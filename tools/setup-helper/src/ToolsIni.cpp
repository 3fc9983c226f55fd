#include "setup/ToolsIni.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <set>
#include <vector>

namespace setup {
namespace {

// One line of the file: its text and the line end that followed it ("" for
// a last line without one).
struct Line {
  std::string body;
  std::string end;
};

std::vector<Line> SplitLines(std::string_view text) {
  std::vector<Line> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t newline = text.find('\n', start);
    if (newline == std::string_view::npos) {
      lines.push_back({std::string(text.substr(start)), ""});
      break;
    }
    size_t bodyEnd = newline;
    if (bodyEnd > start && text[bodyEnd - 1] == '\r') --bodyEnd;
    lines.push_back({std::string(text.substr(start, bodyEnd - start)), std::string(text.substr(bodyEnd, newline + 1 - bodyEnd))});
    start = newline + 1;
  }
  return lines;
}

std::string JoinLines(const std::vector<Line>& lines) {
  std::string text;
  for (const Line& line : lines) text += line.body + line.end;
  return text;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

bool SameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// The section name of a "[name]" line.
std::optional<std::string_view> SectionName(std::string_view body) {
  const std::string_view line = Trim(body);
  if (line.size() < 2 || line.front() != '[') return std::nullopt;
  const size_t close = line.find(']');
  if (close == std::string_view::npos) return std::nullopt;
  return Trim(line.substr(1, close - 1));
}

// A driver entry of a section: its number and the driver file it names.
struct DriverEntry {
  unsigned number = 0;
  std::string_view file;
};

std::optional<DriverEntry> ParseDriverEntry(std::string_view body) {
  const size_t equals = body.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  const std::string_view key = Trim(body.substr(0, equals));
  if (key.size() < 5 || !SameText(key.substr(0, 4), "TDRV")) return std::nullopt;
  const std::string_view digits = key.substr(4);
  if (digits.size() > 6 || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  DriverEntry entry;
  for (char c : digits) entry.number = entry.number * 10 + static_cast<unsigned>(c - '0');
  std::string_view value = Trim(body.substr(equals + 1));
  const size_t fileEnd = value.find_first_of(" \t(");
  entry.file = value.substr(0, fileEnd);
  return entry;
}

// Lines [first, last) of the section's body, after its header line.
struct SectionRange {
  size_t first = 0;
  size_t last = 0;
};

std::optional<SectionRange> FindSection(const std::vector<Line>& lines, std::string_view section) {
  for (size_t i = 0; i < lines.size(); ++i) {
    const auto name = SectionName(lines[i].body);
    if (!name || !SameText(*name, section)) continue;
    size_t end = i + 1;
    while (end < lines.size() && !SectionName(lines[end].body)) ++end;
    return SectionRange{i + 1, end};
  }
  return std::nullopt;
}

std::string DominantLineEnd(const std::vector<Line>& lines) {
  for (const Line& line : lines) {
    if (!line.end.empty()) return line.end;
  }
  return "\r\n";
}

}  // namespace

Registration RegisterDriver(std::string_view text, std::string_view section, std::string_view driverFile,
                            std::string_view description) {
  Registration result;
  result.text = std::string(text);
  std::vector<Line> lines = SplitLines(text);
  const auto range = FindSection(lines, section);
  if (!range) return result;

  std::set<unsigned> used;
  size_t after = range->first - 1;  // the header line
  size_t lastDriver = 0;
  bool anyDriver = false;
  for (size_t i = range->first; i < range->last; ++i) {
    if (!Trim(lines[i].body).empty() && !anyDriver) after = i;
    const auto entry = ParseDriverEntry(lines[i].body);
    if (!entry) continue;
    if (SameText(entry->file, driverFile)) {
      result.outcome = Registered::kAlreadyThere;
      result.key = "TDRV" + std::to_string(entry->number);
      return result;
    }
    used.insert(entry->number);
    lastDriver = i;
    anyDriver = true;
  }
  if (anyDriver) after = lastDriver;
  unsigned number = 0;
  while (used.count(number) != 0) ++number;

  result.key = "TDRV" + std::to_string(number);
  Line added{result.key + "=" + std::string(driverFile) + " (\"" + std::string(description) + "\")", lines[after].end};
  if (added.end.empty()) {
    // The line it follows ends the file without a line end: that line gets
    // one and the new line ends the file as it did.
    lines[after].end = DominantLineEnd(lines);
  }
  lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(after + 1), added);
  result.outcome = Registered::kAdded;
  result.text = JoinLines(lines);
  return result;
}

Unregistration UnregisterDriver(std::string_view text, std::string_view section, std::string_view driverFile) {
  Unregistration result;
  result.text = std::string(text);
  std::vector<Line> lines = SplitLines(text);
  const auto range = FindSection(lines, section);
  if (!range) return result;
  for (size_t i = range->first; i < range->last; ++i) {
    const auto entry = ParseDriverEntry(lines[i].body);
    if (!entry || !SameText(entry->file, driverFile)) continue;
    result.key = "TDRV" + std::to_string(entry->number);
    // A last line without a line end took the line end of the line before
    // it when it was added: the line before ends the file again.
    if (lines[i].end.empty() && i > 0) lines[i - 1].end.clear();
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
    result.removed = true;
    result.text = JoinLines(lines);
    return result;
  }
  return result;
}

}  // namespace setup
