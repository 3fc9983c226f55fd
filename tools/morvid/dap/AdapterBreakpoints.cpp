// Breakpoints as the client sends them, each list replacing the last one of
// its origin (a source file, the function list, the instruction list): C
// lines (a line without code moves to the next line with code, and says
// so), functions (after their entry code) and code addresses, with hit
// counts and C conditions. The ICE holds four; the driver's refusal of
// another comes back unverified with its reason.
#include <filesystem>

#include "args/Parsing.h"
#include "dap/DebugAdapter.h"

namespace morvid::dap {
namespace {

using Json = nlohmann::json;

// The value is masked to 16 bits: 0x1234 gives "0x1234", and 0x12345 gives "0x2345".
std::string Hex16(uint32_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%04x", value & 0xFFFF);
  return text;
}

// An unverified entry carries no id, because nothing was placed for it.
Json Unverified(const std::string& message) { return {{"verified", false}, {"message", message}}; }

}  // namespace

// The group is emptied whatever each DeleteBreak reports, so the next Place starts from an empty
// list.
void DebugAdapter::RemoveGroup(std::vector<Placed>* group) {
  for (const Placed& placed : *group) {
    Json ignored = Json::object();
    session_->DeleteBreak(placed.number, &ignored);
  }
  group->clear();
}

Json DebugAdapter::PlaceBreakpoint(uint16_t address, const Json& entry, std::vector<Placed>* group,
                                   const std::string& moved) {
  // A blank or all-space hit condition leaves the count at 1, so the breakpoint stops on the first
  // pass.
  uint32_t hits = 1;
  const std::string hitCondition = entry.value("hitCondition", std::string());
  if (hitCondition.find_first_not_of(' ') != std::string::npos) {
    const std::size_t first = hitCondition.find_first_not_of(' ');
    // Spaces around the number are trimmed: " 3 " gives "3", which parses to 3. A count of 0 is
    // refused.
    const std::string count = hitCondition.substr(first, hitCondition.find_last_not_of(' ') - first + 1);
    if (!cli::ParseNumber(count, &hits) || hits == 0) {
      return Unverified("hit count '" + hitCondition + "': the number of passes that stops, e.g. 3");
    }
  }
  const std::string condition = entry.value("condition", std::string());
  Json data = Json::object();
  const cli::Outcome added = session_->AddBreak({address, hits, ""}, &data, condition);
  if (!added.ok()) return Unverified(added.error);
  // The number of the new break is read from the last entry of the list AddBreak fills.
  const uint32_t number = data["breakpoints"].back()["number"].get<uint32_t>();
  // The breakpoint joins its group only after AddBreak succeeds, so RemoveGroup deletes only
  // breaks that were placed.
  group->push_back({number, address});
  Json breakpoint = {{"id", number}, {"verified", true}, {"instructionReference", Hex16(address)}};
  if (const sdccsymbols::Program* symbols = session_->Symbols()) {
    if (const auto line = symbols->LineAt(address)) {
      // Symbol lines are 1-based; a client that counts from 0 gets the line less one.
      breakpoint["line"] = linesStartAt1_ ? line->line : line->line - 1;
      const std::string path = SourcePath(line->file);
      breakpoint["source"] = {{"name", std::filesystem::path(line->file).filename().string()}};
      if (!path.empty()) breakpoint["source"]["path"] = path;
    }
  }
  if (!moved.empty()) breakpoint["message"] = moved;
  return breakpoint;
}

// Gathers the ids of every placed breakpoint at pc from all three kinds, so one stop can report
// several ids when breakpoints share an address.
Json DebugAdapter::HitIds(uint16_t pc) const {
  Json ids = Json::array();
  auto collect = [&](const std::vector<Placed>& group) {
    for (const Placed& placed : group) {
      if (placed.address == pc) ids.push_back(placed.number);
    }
  };
  for (const auto& [file, group] : sourceBreaks_) collect(group);
  collect(functionBreaks_);
  collect(instructionBreaks_);
  return ids;
}

void DebugAdapter::SetBreakpoints(const Request& r) {
  if (!Ready(r)) return;
  const Json& source = r.arguments["source"];
  // The group is keyed by the full path (or the name when there is no path), but the symbols are
  // looked up by file name only.
  const std::string path = source.value("path", source.value("name", std::string()));
  const std::string file = std::filesystem::path(path).filename().string();
  // operator[] creates an empty group for a source seen for the first time, and the old group of
  // that source is removed before the new list is placed.
  std::vector<Placed>& group = sourceBreaks_[path];
  RemoveGroup(&group);
  Json wanted = r.arguments.value("breakpoints", Json::array());
  if (!wanted.is_array()) wanted = Json::array();
  // The older "lines" array is used only when "breakpoints" is absent or empty.
  if (wanted.empty() && r.arguments.contains("lines") && r.arguments["lines"].is_array()) {
    for (const Json& line : r.arguments["lines"]) wanted.push_back({{"line", line}});
  }
  const sdccsymbols::Program* symbols = session_->Symbols();
  Json list = Json::array();
  for (const Json& entry : wanted) {
    if (!entry.is_object() || !entry.contains("line") || !entry["line"].is_number_integer()) {
      list.push_back(Unverified("a source breakpoint needs \"line\""));
      continue;
    }
    // The client's line is turned into a 1-based line: with 0-based lines, 9 becomes 10.
    const int64_t asked = entry["line"].get<int64_t>() + (linesStartAt1_ ? 0 : 1);
    if (symbols == nullptr) {
      list.push_back(Unverified("no symbols: line breakpoints need the program's .cdb"));
      continue;
    }
    if (file.empty() || !cdebug::IsSourceFile(*symbols, file)) {
      const std::string named = file.empty() ? std::string("this source") : file;
      list.push_back(Unverified(named + " is not a source file of the program"));
      continue;
    }
    // Lines below 1 or above 0xFFFFFF are refused before a location is looked up.
    if (asked < 1 || asked > 0xFFFFFF) {
      list.push_back(Unverified("no line " + std::to_string(asked)));
      continue;
    }
    cdebug::CodeLocation location;
    if (cli::Outcome found = session_->Locate(file + ":" + std::to_string(asked), false, &location); !found.ok()) {
      list.push_back(Unverified(found.error));
      continue;
    }
    std::string moved;
    // When the line at the found address differs from the asked line, the breakpoint landed on a
    // later line with code, and the message says which.
    if (const auto line = symbols->LineAt(location.address); line && line->line != asked) {
      moved = "line " + std::to_string(asked) + " has no code: the breakpoint is on line " + std::to_string(line->line);
    }
    list.push_back(PlaceBreakpoint(location.address, entry, &group, moved));
  }
  channel_.Respond(r, {{"breakpoints", list}});
}

void DebugAdapter::SetFunctionBreakpoints(const Request& r) {
  if (!Ready(r)) return;
  RemoveGroup(&functionBreaks_);
  Json list = Json::array();
  for (const Json& entry : r.arguments["breakpoints"]) {
    if (!entry.is_object() || !entry.contains("name") || !entry["name"].is_string()) {
      list.push_back(Unverified("a function breakpoint needs \"name\""));
      continue;
    }
    const std::string name = entry["name"].get<std::string>();
    cdebug::CodeLocation location;
    if (cli::Outcome found = session_->Locate(name, false, &location); !found.ok()) {
      list.push_back(Unverified(found.error));
      continue;
    }
    // Function breakpoints go at the address Locate returns for the name.
    list.push_back(PlaceBreakpoint(location.address, entry, &functionBreaks_));
  }
  channel_.Respond(r, {{"breakpoints", list}});
}

void DebugAdapter::SetInstructionBreakpoints(const Request& r) {
  if (!Ready(r)) return;
  RemoveGroup(&instructionBreaks_);
  Json list = Json::array();
  for (const Json& entry : r.arguments["breakpoints"]) {
    uint32_t base = 0;
    const bool named = entry.is_object() && entry.contains("instructionReference") &&
                       entry["instructionReference"].is_string();
    // The reference is any number ParseNumber accepts, such as the "0x%04x" text this adapter
    // sends in instructionReference.
    if (!named || !cli::ParseNumber(entry["instructionReference"].get<std::string>(), &base)) {
      list.push_back(Unverified("an instruction breakpoint needs \"instructionReference\", a code address"));
      continue;
    }
    const int64_t offset =
        entry.contains("offset") && entry["offset"].is_number_integer() ? entry["offset"].get<int64_t>() : 0;
    // Reference plus offset must fall within 0..0xFFFF; for example, "0x0100" with offset -2
    // places at 0x00FE.
    const int64_t address = static_cast<int64_t>(base) + offset;
    if (address < 0 || address > 0xFFFF) {
      list.push_back(Unverified("no code address " + std::to_string(address)));
      continue;
    }
    list.push_back(PlaceBreakpoint(static_cast<uint16_t>(address), entry, &instructionBreaks_));
  }
  channel_.Respond(r, {{"breakpoints", list}});
}

void DebugAdapter::SetExceptionBreakpoints(const Request& r) {
  // The 8051 has no exceptions to stop at; the request is answered so that
  // clients which always send it go on.
  channel_.Respond(r, {{"breakpoints", Json::array()}});
}

}  // namespace morvid::dap
