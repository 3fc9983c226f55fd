/*
 * Parses the SDCC linker's relocated listings, map file and Intel HEX file with regular
 * expressions into the plain structures of sdcc_listing.h. ReadRst makes one pass that buffers C
 * line markers until the next listed address and collects markers and instructions in order. A
 * second pass then gives each instruction the file and line of the last marker whose final
 * definition is at that spot. ReadMap and ReadHexRanges are independent scans, one line at a time.
 */
#include "sdcc_listing.h"

#include <algorithm>
#include <fstream>
#include <regex>

namespace sdcclisting {

namespace {

// Keeps only the text after the last slash or backslash, so "src\\timer.c" and "a/timer.c" both
// become "timer.c".
std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Parses hex text, so "0C" gives 12. std::stoul throws when no hex digit leads the text.
uint32_t Hex(const std::string& text) { return static_cast<uint32_t>(std::stoul(text, nullptr, 16)); }

}  // namespace

// An .rst line: the relocated address (6 hex digits) and code bytes at the
// left, or only the value of an equate or marker further right, then the
// source line number and the assembler text.
void ReadRst(const std::filesystem::path& path, Listing& listing) {
  static const std::regex kCode(R"(^      ([0-9A-F]{6}) ((?:[0-9A-F]{2} )*)\s*(?:\[\s*\d+\])?\s+\d+ (.*)$)");
  static const std::regex kEquate(R"(^\s+([0-9A-F]{6})\s+\d+ (_\w+)\s*=\s*0x[0-9A-Fa-f]+\s*$)");
  static const std::regex kLabel(R"(^(_\w+)::?$)");
  static const std::regex kLineMarker(R"(^\s+[0-9A-F]{6}\s+\d+ \tC\$(.+)\$(\d+)\$\d+_\d+\$\d+ ==\.$)");
  static const std::regex kEndMarker(R"(^\s+[0-9A-F]{6}\s+\d+ \tX(?:G|F\w+)\$(\w+)\$\d+\$\d+ ==\.$)");
  static const std::regex kAllocationHead(R"(^\s+\d+ ;Allocation info for local variables in function '(\w+)')");
  static const std::regex kAllocation(R"(^\s+\d+ ;(\w+)\s+Allocated (.*?)\s*$)");
  // The 8051 RET and RETI opcodes. A function's end is the first of either that follows its end
  // marker.
  constexpr uint8_t kRet = 0x22;
  constexpr uint8_t kReti = 0x32;

  // Listing order: markers placed at the next address, and instructions.
  struct Event {
    std::string marker;  // empty for an instruction
    std::string file;
    uint32_t line = 0;
    Instruction instruction;
  };
  std::vector<Event> events;
  std::map<std::string, uint32_t> markerAddress;
  std::vector<Event> pendingMarkers;
  std::string pendingEnd;
  std::string allocationFunction;

  std::ifstream in(path);
  std::string text;
  std::smatch match;
  while (std::getline(in, text)) {
    if (std::regex_match(text, match, kLineMarker)) {
      // The key is the marker text from the tab onward, so two definitions of the same C$ symbol
      // share one entry in markerAddress.
      pendingMarkers.push_back(Event{text.substr(text.find('\t')), match[1], static_cast<uint32_t>(std::stoul(match[2])), {}});
    } else if (std::regex_match(text, match, kEndMarker)) {
      // Arms pendingEnd. The next RET or RETI listed becomes this function's end, and a return
      // before the marker is not taken.
      pendingEnd = match[1];
    } else if (std::regex_search(text, match, kAllocationHead)) {
      // Sets the function that the following allocation comments belong to, until the next such
      // heading.
      allocationFunction = match[1];
    } else if (std::regex_search(text, match, kAllocation)) {
      listing.allocations[allocationFunction].emplace_back(match[1], match[2]);
    } else if (std::regex_match(text, match, kEquate)) {
      // The equate's value is taken from the address column of its row.
      listing.labels[match[2]] = Hex(match[1]);
    } else if (std::regex_match(text, match, kCode)) {
      const uint32_t address = Hex(match[1]);
      const std::string bytes = match[2];
      const std::string assembler = match[3];
      std::smatch label;
      // A label row matches kCode with no bytes, and its address is the label's value.
      if (std::regex_match(assembler, label, kLabel)) listing.labels[label[1]] = address;
      // Every marker seen since the last listed row takes this row's address, even when the row is
      // only a label.
      for (Event& marker : pendingMarkers) {
        marker.instruction.address = address;
        markerAddress[marker.marker] = address;
        events.push_back(marker);
      }
      pendingMarkers.clear();
      // Rows without bytes, such as labels and directives, add no instruction.
      if (bytes.empty()) continue;
      Event instruction;
      instruction.instruction.address = address;
      instruction.instruction.opcode = static_cast<uint8_t>(Hex(bytes.substr(0, 2)));
      if (!pendingEnd.empty() && (instruction.instruction.opcode == kRet || instruction.instruction.opcode == kReti)) {
        listing.functionEnds[pendingEnd] = instruction.instruction;
        pendingEnd.clear();
      }
      events.push_back(instruction);
    }
  }

  // Only a marker's last definition reaches the linker; the code after an
  // overridden one still belongs to the line before.
  std::string file;
  uint32_t line = 0;
  for (Event& event : events) {
    if (event.marker.empty()) {
      event.instruction.file = file;
      event.instruction.line = line;
      listing.instructions.push_back(event.instruction);
    } else if (markerAddress.at(event.marker) == event.instruction.address) {
      file = BaseName(event.file);
      line = event.line;
      // lines is a set, so the same file, line and address recorded twice collapse into one.
      listing.lines.emplace(file, line, event.instruction.address);
    }
  }
}

std::map<std::string, uint32_t> ReadMap(const std::filesystem::path& path) {
  // Matches an optional drive-like letter and colon, spaces, an 8-digit hex value, then the name.
  // A name seen again overwrites its earlier value.
  static const std::regex kSymbol(R"(^(?:[A-Z]:)?\s+([0-9A-F]{8})\s+(\S+))");
  std::map<std::string, uint32_t> symbols;
  std::ifstream in(path);
  std::string text;
  std::smatch match;
  while (std::getline(in, text)) {
    if (std::regex_search(text, match, kSymbol)) symbols[match[2]] = Hex(match[1]);
  }
  return symbols;
}

std::vector<std::pair<uint32_t, uint32_t>> ReadHexRanges(const std::filesystem::path& path) {
  std::vector<std::pair<uint32_t, uint32_t>> ranges;
  std::ifstream in(path);
  std::string text;
  while (std::getline(in, text)) {
    // Keeps only data records (type 00). A record needs at least ':' + count(2) + address(4) +
    // type(2) + checksum(2) = 11 characters. Other record types, extended addresses among them,
    // are ignored, so addresses stay within the 16-bit field.
    if (text.size() < 11 || text[0] != ':' || text.substr(7, 2) != "00") continue;
    const uint32_t count = Hex(text.substr(1, 2));
    const uint32_t address = Hex(text.substr(3, 4));
    // The range is inclusive: 0x10 bytes at 0x0100 give [0x0100, 0x010F]. Empty records add
    // nothing, and touching ranges are sorted but not merged.
    if (count > 0) ranges.emplace_back(address, address + count - 1);
  }
  std::sort(ranges.begin(), ranges.end());
  return ranges;
}

}  // namespace sdcclisting
