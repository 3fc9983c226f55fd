/*
 * Implements DebugSession's commands on one ICE host: a one-time start, memory reads and writes
 * checked against each space's reach, register and PC display, run control that reports where the
 * target stopped, breakpoint adding and reset. Each method prints human lines through out_ and
 * fills the caller's json data. When a host call fails and host_.Ended() reports the link gone,
 * the result is IceLost rather than a plain failure.
 */
#include "debug/DebugSession.h"

#include <cstdio>

#include <algorithm>

#include "chips/ChipNames.h"
#include "debug/MemoryFiles.h"

namespace morvid::cli {
namespace {

constexpr uint32_t kDumpRow = 16;

// Masks to 16 bits and pads to four digits, so 0x1234f gives "0x234f"; 8 bytes fit "0x", four
// digits and the terminator.
std::string Hex16(uint32_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%04x", value & 0xFFFF);
  return text;
}

const char* RefusalReason(host::BreakAnswer answer) {
  switch (answer) {
    case host::BreakAnswer::kNoCode: return "outside the code the driver maps";
    case host::BreakAnswer::kLimit: return "four breakpoints are the limit";
    case host::BreakAnswer::kIceRefused: return "the ICE refused it";
    // Covers any answer not listed above, such as a granted breakpoint, which has no refusal
    // reason.
    default: return "";
  }
}

}  // namespace

Outcome DebugSession::Start() {
  // The first outcome is cached, even a failure; symbols load only after the ICE initialised.
  if (started_) return startOutcome_;
  started_ = true;
  startOutcome_ = host_.Initialise()
                      ? Outcome::Ok()
                      : Outcome::Fail(ExitStatus::kNoIce, "no ICE found (a simulated one: --sim 1; Linux permissions: "
                                                          "packaging/udev)");
  if (startOutcome_.ok()) startOutcome_ = LoadSymbols();
  return startOutcome_;
}

Outcome DebugSession::Stopped(nlohmann::json* data) {
  if (host_.Ended()) return Outcome::IceLost();
  (*data)["pc"] = host_.Pc();
  out_.Line("stopped at " + Hex16(host_.Pc()));
  DescribeStop(data);
  // The condition error is moved out and cleared, so it fails only the run that produced it, not
  // later stops.
  if (!conditionError_.empty()) {
    const std::string why = std::move(conditionError_);
    conditionError_.clear();
    return Outcome::Fail(ExitStatus::kFailed, "stopped: the breakpoint's condition cannot be evaluated: " + why);
  }
  return Outcome::Ok();
}

uint32_t DebugSession::CodeBytes() const {
  for (const ChipRow& row : ChipTable()) {
    // The first chip row matching the host's chip caps the reach at its flash, never beyond what
    // the driver maps; an unknown chip gets the whole mapped range.
    if (row.name == host_.Chip()) return std::min(row.flashBytes, host::kMappedCodeBytes);
  }
  return host::kMappedCodeBytes;
}

Outcome DebugSession::Read(const MemoryRange& range, const std::string& outputPath, nlohmann::json* data) {
  std::string error;
  // Checked before any ICE transfer, so an out-of-reach range is a usage error and costs no read.
  if (!host::CheckReach(range.space, range.address, range.length, false, CodeBytes(), &error)) {
    return Outcome::Fail(ExitStatus::kUsage, error);
  }
  std::vector<uint8_t> bytes;
  if (!host_.ReadMemory(range.space, range.address, range.length, &bytes)) {
    if (host_.Ended()) return Outcome::IceLost();
    return Outcome::Fail(ExitStatus::kFailed, "reading memory failed");
  }
  (*data)["space"] = host::SpaceName(range.space);
  (*data)["address"] = range.address;
  (*data)["length"] = range.length;
  if (!outputPath.empty()) {
    if (!SaveMemory(outputPath, range.address, bytes, &error)) return Outcome::Fail(ExitStatus::kFailed, error);
    (*data)["output"] = outputPath;
    out_.Line("wrote " + std::to_string(bytes.size()) + " byte(s) to " + outputPath);
    return Outcome::Ok();
  }
  (*data)["bytes"] = HexString(bytes);
  // Sixteen bytes per row, each row prefixed with the space and its start address: 20 data bytes
  // at 0x0100 give a row for 0x0100 with 16 bytes, then a row for 0x0110 with 4.
  for (std::size_t row = 0; row < bytes.size(); row += kDumpRow) {
    char line[16 + 3 * kDumpRow];
    int n = std::snprintf(line, sizeof line, "%s:%04x ", host::SpaceName(range.space),
                          static_cast<unsigned>(range.address + row));
    for (std::size_t i = row; i < row + kDumpRow && i < bytes.size(); ++i) {
      n += std::snprintf(line + n, sizeof line - static_cast<std::size_t>(n), " %02x", bytes[i]);
    }
    out_.Line(line);
  }
  return Outcome::Ok();
}

Outcome DebugSession::Write(const MemoryRange& range, const std::vector<uint8_t>& bytes, nlohmann::json* data) {
  // A length past 32 bits is past every space all the same.
  const auto length = static_cast<uint32_t>(std::min<std::size_t>(bytes.size(), UINT32_MAX));
  std::string error;
  if (!host::CheckReach(range.space, range.address, length, true, CodeBytes(), &error)) {
    return Outcome::Fail(ExitStatus::kUsage, error);
  }
  if (!host_.WriteMemory(range.space, range.address, bytes)) {
    if (host_.Ended()) return Outcome::IceLost();
    return Outcome::Fail(ExitStatus::kFailed, "writing memory failed");
  }
  (*data)["space"] = host::SpaceName(range.space);
  (*data)["address"] = range.address;
  (*data)["length"] = bytes.size();
  out_.Line("wrote " + std::to_string(bytes.size()) + " byte(s)");
  return Outcome::Ok();
}

Outcome DebugSession::Registers(nlohmann::json* data) {
  const std::vector<std::string> lines = host_.Registers();
  // A read that lost the ICE leaves the pane without values: nothing to show.
  if (host_.Ended()) return Outcome::IceLost();
  nlohmann::json registers = nlohmann::json::object();
  for (const std::string& line : lines) {
    out_.Line(line);
    const std::size_t equals = line.find('=');
    // "A=3F" becomes registers["A"] = "3F"; lines without '=' are printed but not put into the
    // data.
    if (equals != std::string::npos) registers[line.substr(0, equals)] = line.substr(equals + 1);
  }
  (*data)["registers"] = registers;
  (*data)["pc"] = host_.Pc();
  return Outcome::Ok();
}

Outcome DebugSession::Step(uint32_t count, nlohmann::json* data) {
  host_.Step(count);
  return Stopped(data);
}

Outcome DebugSession::Go(nlohmann::json* data) {
  host_.Go();
  // Stops at breakpoints whose condition is false are run past; nullopt means no stop address, as
  // for a plain go.
  RunPastFalseConditions(std::nullopt);
  return Stopped(data);
}

Outcome DebugSession::Until(uint16_t address, nlohmann::json* data) {
  host_.GoUntil(address);
  RunPastFalseConditions(address);
  return Stopped(data);
}

Outcome DebugSession::AddBreak(const BreakRequest& request, nlohmann::json* data, const std::string& condition) {
  const host::BreakAnswer answer = host_.AddBreakpoint(request.address, request.hits, request.commandLine);
  // The entry goes into the data and the event whether or not the driver granted it, so refusals
  // are reported too.
  const bool granted = answer == host::BreakAnswer::kGranted;
  nlohmann::json entry = {{"address", request.address}, {"hits", request.hits}, {"granted", granted}};
  if (!granted) entry["reason"] = RefusalReason(answer);
  if (!data->contains("breakpoints")) (*data)["breakpoints"] = nlohmann::json::array();
  (*data)["breakpoints"].push_back(entry);
  // push_back stored a copy, so "event" appears only in the emitted event, not in the data entry.
  entry["event"] = "breakpoint";
  out_.Event(entry);
  if (!granted) {
    return Outcome::Fail(ExitStatus::kFailed, "the driver refused the breakpoint at " + Hex16(request.address) + ": " +
                                                  RefusalReason(answer));
  }
  // Only granted breakpoints are numbered; nextBreak_ only grows here, so numbers start at 1 and
  // are not reused in this code.
  breaks_.push_back({nextBreak_++, request.address, request.hits, request.commandLine, condition});
  out_.Line("breakpoint " + std::to_string(breaks_.back().number) + " at " + Hex16(request.address));
  const std::string where = cdebug::DescribeAddress(symbols_.get(), request.address);
  if (!where.empty()) out_.Line(where);
  if (!condition.empty()) out_.Line("if " + condition);
  (*data)["breakpoints"].back()["number"] = breaks_.back().number;
  return Outcome::Ok();
}

Outcome DebugSession::Reset(nlohmann::json* data) {
  if (!host_.Reset()) return Outcome::Fail(ExitStatus::kFailed, "the target reset failed");
  out_.Line("reset");
  (*data)["pc"] = host_.Pc();
  return Outcome::Ok();
}

Outcome DebugSession::Pc(nlohmann::json* data) {
  (*data)["pc"] = host_.Pc();
  out_.Line("pc " + Hex16(host_.Pc()));
  return Outcome::Ok();
}

}  // namespace morvid::cli
