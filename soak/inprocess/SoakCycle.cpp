#include "SoakCycle.h"

#include <atomic>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

#include "hostlink/CliHost.h"
#include "hostlink/HostEvents.h"
#include "morvid_records.h"

namespace morvid::soak {
namespace {

constexpr char kDriverErrorPrefix[] = "*** Error";
// Test data goes where the program does not write while it runs: the counter
// example keeps its table at external 0x0001-0x0010 and its variables and
// stack in internal RAM.
constexpr uint16_t kXdataScratch = 0x0400;
constexpr uint32_t kXdataScratchBytes = 32;
constexpr uint16_t kDataScratch = 0x30;
constexpr uint32_t kDataScratchBytes = 8;
// A refusal as the ICE gives it for a bad field of a command.
constexpr simice::SenseTriple kRefusalSense = simice::sense::kInvalidField;

// The host shows nothing: the CliHost keeps the transcript and counts error boxes.
class QuietEvents : public host::HostEvents {
 public:
  void Text(const std::string&) override {}
  void Box(const std::string&, const std::string&, bool) override {}
  void ProgressStart(const std::string&) override {}
  void ProgressPosition(uint32_t) override {}
  void ProgressEnd() override {}
  void HostCommand(const std::string&) override {}
};

// What one step of a cycle found.
struct StepOutcome {
  enum Kind { kOk, kFailed, kWrong } kind = kOk;  // kFailed: an export reported it; kWrong: success with bad result
  std::string detail;
  static StepOutcome Ok() { return {}; }
  static StepOutcome Failed(std::string why) { return {kFailed, std::move(why)}; }
  static StepOutcome Wrong(std::string why) { return {kWrong, std::move(why)}; }
};

struct Step {
  const char* name;
  std::function<StepOutcome()> run;
};

std::string Hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%04X", value);
  return text;
}

// `length` bytes from `start` of one of the target's memories, read from
// the simulated ICE's core directly (no command is sent).
std::vector<uint8_t> InTarget(simice::SimulatedIce& ice, uint32_t start, uint32_t length,
                              uint8_t (core8051::Cpu8051::*read)(uint16_t) const) {
  std::vector<uint8_t> bytes(length);
  ice.WithTarget([&](core8051::Cpu8051& cpu) {
    for (uint32_t i = 0; i < length; ++i) bytes[i] = (cpu.*read)(static_cast<uint16_t>(start + i));
  });
  return bytes;
}

// A run that ended before its breakpoint or its stop. The driver ends a run
// whose go or status poll the ICE refused as a stop from the host would
// (halted, the PC read back) and says nothing more: that is a failure the
// host sees, provided the target really is halted where the host was told.
// A target still running, or at another PC, is wrong data.
StepOutcome EndedEarly(const host::CliHost& host, simice::SimulatedIce& ice, const std::string& what) {
  if (ice.TargetRunning()) return StepOutcome::Wrong(what + "; the target still runs");
  uint16_t targetPc = 0;
  ice.WithTarget([&targetPc](core8051::Cpu8051& cpu) { targetPc = cpu.Pc(); });
  if (targetPc != host.Pc()) {
    return StepOutcome::Wrong(what + "; the host was told PC " + Hex(host.Pc()) + ", the target is at " +
                              Hex(targetPc));
  }
  return StepOutcome::Failed(what + " (the run ended as a stop)");
}

std::string FirstDifference(const std::vector<uint8_t>& expected, const std::vector<uint8_t>& got, uint32_t base) {
  for (std::size_t i = 0; i < expected.size() && i < got.size(); ++i) {
    if (expected[i] != got[i]) {
      return "at " + Hex(base + static_cast<uint32_t>(i)) + ": expected " + Hex(expected[i]) + ", read " + Hex(got[i]);
    }
  }
  return "lengths differ";
}

std::vector<uint8_t> RandomBytes(std::mt19937_64& random, uint32_t count) {
  std::vector<uint8_t> bytes(count);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
  return bytes;
}

simice::CommandFault ToCommandFault(const FaultPlan& plan) {
  simice::CommandFault fault;
  switch (plan.type) {
    case FaultType::kUnplug:
      fault.kind = simice::FaultKind::kUnplug;
      break;
    case FaultType::kShortTransfer:
      fault.kind = simice::FaultKind::kShortTransfer;
      fault.residual = plan.residual;
      break;
    default:
      fault.kind = simice::FaultKind::kCheckCondition;
      fault.sense = kRefusalSense;
      break;
  }
  return fault;
}

// The host's view of a step: did the driver tell of a failure, by an error
// line or box? (Its request to end debugging is no such sign: on Windows the
// one it repeats at each registration call after a shutdown arrives through
// the window's queue, at any later time; a lost link comes with its error line.)
bool Reported(const host::CliHost& host, std::size_t transcriptBefore, uint32_t boxesBefore) {
  return host.Transcript().find(kDriverErrorPrefix, transcriptBefore) != std::string::npos ||
         host.ErrorBoxes() != boxesBefore;
}

std::string LastLines(const std::string& text, std::size_t from) {
  std::string tail = text.substr(from);
  constexpr std::size_t kShown = 600;
  if (tail.size() > kShown) tail = "..." + tail.substr(tail.size() - kShown);
  return tail;
}

// The opcode and sub-operation of the command numbered `number`, from the
// ICE's log of the latest commands.
std::string FaultedCommand(simice::SimulatedIce& ice, uint64_t number) {
  const std::vector<simice::CommandRecord> log = ice.CommandLog();
  const uint64_t received = ice.CommandsReceived();
  if (number == 0 || number > received || received - number >= log.size()) return "(no longer in the log)";
  const simice::CommandRecord& record = log[log.size() - 1 - (received - number)];
  char text[48];
  std::snprintf(text, sizeof text, "%02X %02X, %s %u bytes", record.opcode(), record.subop(),
                record.toDevice ? "out" : "in", record.length);
  return text;
}

}  // namespace

const char* FaultName(FaultType type) {
  switch (type) {
    case FaultType::kUnplug:
      return "unplug";
    case FaultType::kRefused:
      return "refused";
    case FaultType::kShortTransfer:
      return "short-transfer";
    default:
      return "none";
  }
}

CycleResult RunCycle(const CycleSetup& setup, const FaultPlan& plan, std::mt19937_64& random) {
  simice::SimulatedIce& ice = *setup.ice;
  QuietEvents events;
  host::CliHost host(*setup.api, events);
  host.Register();
  host.SelectChip(setup.chip);

  const std::vector<uint8_t> xdata = RandomBytes(random, kXdataScratchBytes);
  const std::vector<uint8_t> data = RandomBytes(random, kDataScratchBytes);
  const uint16_t breakAt = setup.breakAddress;

  auto readBack = [&host](uint8_t space, uint16_t address, const std::vector<uint8_t>& expected) {
    std::vector<uint8_t> got;
    if (!host.ReadMemory(space, address, static_cast<uint32_t>(expected.size()), &got)) {
      return StepOutcome::Failed("the read of " + std::string(host::SpaceName(space)) + " " + Hex(address) + " failed");
    }
    if (got != expected) {
      return StepOutcome::Wrong(std::string(host::SpaceName(space)) + " " + FirstDifference(expected, got, address));
    }
    return StepOutcome::Ok();
  };

  const std::vector<Step> steps = {
      {"download",
       [&] {
         std::string error;
         host::DownloadRequest request{setup.hexPath, setup.chip, setup.projectFolder};
         if (!host.Download(request, &error)) return StepOutcome::Failed(error);
         // A download called good has left the program in the ICE's flash.
         for (const MorvidProgramRecord* block = host.Program().Next(nullptr); block != nullptr;
              block = host.Program().Next(block)) {
           const std::vector<uint8_t> expected(block->bytes, block->bytes + block->length);
           const std::vector<uint8_t> flash = InTarget(ice, block->start, block->length, &core8051::Cpu8051::ReadCode);
           if (flash != expected) return StepOutcome::Wrong("flash " + FirstDifference(expected, flash, block->start));
         }
         return StepOutcome::Ok();
       }},
      {"connect", [&] { return host.Initialise() ? StepOutcome::Ok() : StepOutcome::Failed("no ICE found"); }},
      {"read code",
       [&] {
         for (const MorvidProgramRecord* block = host.Program().Next(nullptr); block != nullptr;
              block = host.Program().Next(block)) {
           const std::vector<uint8_t> expected(block->bytes, block->bytes + block->length);
           const StepOutcome outcome = readBack(MORVID_SPACE_CODE, static_cast<uint16_t>(block->start), expected);
           if (outcome.kind != StepOutcome::kOk) return outcome;
         }
         return StepOutcome::Ok();
       }},
      {"write and read xdata",
       [&] {
         if (!host.WriteMemory(MORVID_SPACE_XDATA, kXdataScratch, xdata)) return StepOutcome::Failed("write failed");
         // What the driver's cache answers is checked against the target itself.
         const std::vector<uint8_t> stored =
             InTarget(ice, kXdataScratch, kXdataScratchBytes, &core8051::Cpu8051::ReadXdata);
         if (stored != xdata)
           return StepOutcome::Wrong("target xdata " + FirstDifference(xdata, stored, kXdataScratch));
         return readBack(MORVID_SPACE_XDATA, kXdataScratch, xdata);
       }},
      {"write and read data",
       [&] {
         if (!host.WriteMemory(MORVID_SPACE_DATA, kDataScratch, data)) return StepOutcome::Failed("write failed");
         return readBack(MORVID_SPACE_DATA, kDataScratch, data);
       }},
      {"run to a breakpoint",
       [&] {
         const host::BreakAnswer answer = host.AddBreakpoint(breakAt, 1, "");
         if (answer == host::BreakAnswer::kIceRefused) return StepOutcome::Failed("the ICE refused the breakpoint");
         if (answer != host::BreakAnswer::kGranted)
           return StepOutcome::Wrong("breakpoint at " + Hex(breakAt) + " not granted");
         host.Go();
         if (host.Pc() != breakAt)
           return EndedEarly(host, ice, "the run stopped at " + Hex(host.Pc()) + ", not at " + Hex(breakAt));
         if (!host.RemoveBreakpoint(breakAt)) return StepOutcome::Wrong("the breakpoint was not in the host's list");
         return readBack(MORVID_SPACE_XDATA, kXdataScratch, xdata);
       }},
      {"run and stop",
       [&] {
         std::atomic<bool> done{false};
         std::thread runner([&] {
           host.Go();
           done.store(true);
         });
         while (!host.Stop() && !done.load()) std::this_thread::yield();
         runner.join();
         if (!host.LastRunStopped()) return EndedEarly(host, ice, "the run ended without the stop");
         return StepOutcome::Ok();
       }},
  };

  CycleResult result;
  const uint64_t start = ice.CommandsReceived();
  const uint64_t faultAt = start + plan.command;
  if (plan.type != FaultType::kNone) ice.FailCommand(plan.command, ToCommandFault(plan));

  // The step in which the fault fired, if it fired before the shutdown.
  std::string faultStep;
  bool failureSeen = false;
  for (const Step& step : steps) {
    const std::size_t transcriptBefore = host.Transcript().size();
    const uint32_t boxesBefore = host.ErrorBoxes();
    const uint64_t before = ice.CommandsReceived();
    const StepOutcome outcome = step.run();
    const uint64_t after = ice.CommandsReceived();
    if (plan.type != FaultType::kNone && before < faultAt && faultAt <= after) faultStep = step.name;
    const bool reported = Reported(host, transcriptBefore, boxesBefore);
    if (outcome.kind == StepOutcome::kOk && !reported) continue;

    result.step = step.name;
    result.detail = outcome.detail;
    if (reported) result.detail += (result.detail.empty() ? "" : "; ") + LastLines(host.Transcript(), transcriptBefore);
    if (plan.type == FaultType::kNone) {
      result.verdict = Verdict::kUnexpected;
      result.detail = "a cycle without a fault failed: " + result.detail;
    } else if (outcome.kind == StepOutcome::kWrong && !reported) {
      result.verdict = Verdict::kUnexpected;
      result.detail = "wrong result, nothing reported: " + result.detail;
    } else {
      result.verdict = Verdict::kFailedAsExpected;
    }
    failureSeen = true;
    break;
  }
  host.Shutdown();

  result.commands = ice.CommandsReceived() - start;
  result.faultFired = plan.type != FaultType::kNone && ice.CommandsReceived() >= faultAt;
  // An ICE that left the bus during the session must have been noticed.
  if (plan.type == FaultType::kUnplug && !faultStep.empty() && !failureSeen) {
    result.verdict = Verdict::kUnexpected;
    result.step = faultStep;
    result.detail = "the ICE left the bus and every step still succeeded";
  }
  if (result.verdict == Verdict::kUnexpected && result.faultFired) {
    result.detail += " (the fault hit command " + FaultedCommand(ice, faultAt) + ")";
  }
  ice.CancelFaults();
  if (!ice.IsPlugged()) ice.Replug();
  return result;
}

}  // namespace morvid::soak
