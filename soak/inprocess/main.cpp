// morvid-soak: many download-and-debug cycles through the driver's twelve
// exports in this one process, on a simulated ICE created here, some of them
// with a fault; at the end, what the process still holds compared with the
// baseline cycle. See SoakCycle.h for how a cycle is judged, SoakOptions.cpp
// (--help) for the options and the exit status.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <random>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "IceSession.h"
#include "SoakCycle.h"
#include "SoakFigures.h"
#include "SoakOptions.h"
#include "kvcomm/KVCommInterface.h"
#include "morvid/platform/process.h"
#include "morvid/platform/system.h"
#include "morvid_exports.h"
#include "simice/simice.h"

namespace morvid::soak {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Exit statuses as the help text lists them. kExitUsage also covers a work folder or simulated ICE
// that cannot be set up.
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitHung = 3;
// Upper end of the residual that PickFault draws, so a short transfer moves 1 to 512 bytes less.
constexpr uint32_t kMaxResidual = 512;

// Ends the process when one cycle runs longer than allowed: a hang is an
// outcome of its own, and a hung driver call cannot be left any other way.
class Watchdog {
 public:
  explicit Watchdog(uint32_t seconds) : limit_(seconds), thread_([this] { Watch(); }) {}
  // Setting stopping_ under the lock and then notifying wakes Watch at once instead of after its
  // next 200 ms wait, so the join does not stall.
  ~Watchdog() {
    {
      std::lock_guard hold(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  // Called before each cycle. Restarting the clock here keeps a long soak of short cycles from
  // tripping the limit.
  void CycleStarts(uint64_t cycle, const FaultPlan& plan) {
    std::lock_guard hold(mutex_);
    cycle_ = cycle;
    plan_ = plan;
    started_ = Clock::now();
  }

 private:
  void Watch() {
    std::unique_lock hold(mutex_);
    while (!stopping_) {
      // Wakes every 200 ms even without a notify, so a hang is reported at most about 200 ms after
      // the limit passes.
      wake_.wait_for(hold, std::chrono::milliseconds(200));
      // cycle_ 0 means no cycle has started yet. The clock is only reset by the next CycleStarts,
      // so work after the last cycle, such as the end snapshot, counts toward that cycle's limit.
      if (cycle_ != 0 && Clock::now() - started_ > limit_) {
        std::fprintf(stderr, "UNEXPECTED: cycle %llu (fault %s at command %u) hung for more than %lld s\n",
                     static_cast<unsigned long long>(cycle_), FaultName(plan_.type), plan_.command,
                     static_cast<long long>(limit_.count()));
        std::fflush(stderr);
        // _Exit ends the process without destructors or exit handlers, because the main thread is
        // stuck inside the cycle and cannot unwind. The work folder is left behind.
        std::_Exit(kExitHung);
      }
    }
  }

  const std::chrono::seconds limit_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  uint64_t cycle_ = 0;
  FaultPlan plan_;
  Clock::time_point started_;
  std::thread thread_;  // last: starts once the rest is set up
};

// Points the process's temporary folder (every name the platforms read) at
// `folder`, so that what the cycles leave there is theirs alone.
bool UseTemporaryFolder(const std::string& folder) {
  // The && stops at the first variable that cannot be set and reports failure, which Soak treats
  // as a setup error.
  return platform::SetEnv("TMPDIR", folder.c_str()) && platform::SetEnv("TMP", folder.c_str()) &&
         platform::SetEnv("TEMP", folder.c_str());
}

// Leaves one resource behind per cycle on purpose, as chosen by --leak-each-cycle, to check that
// CompareWithBaseline reports it.
class DeliberateLeaks {
 public:
  DeliberateLeaks(DeliberateLeak kind, std::string hexPath, std::string temporaryFolder)
      : kind_(kind), hexPath_(std::move(hexPath)), temporaryFolder_(std::move(temporaryFolder)) {}
  // The descriptors are closed only when Soak returns, after the end snapshot has counted them.
  ~DeliberateLeaks() {
    for (std::FILE* file : open_) std::fclose(file);
  }
  void AfterCycle(uint64_t cycle) {
    if (kind_ == DeliberateLeak::kDescriptor) {
      // Each cycle opens the hex file once more and keeps the FILE*, so the end exceeds the
      // baseline by one handle per later cycle. For example, 200 cycles with baseline 100 leave
      // 100 more.
      if (std::FILE* file = std::fopen(hexPath_.c_str(), "rb")) open_.push_back(file);
    } else if (kind_ == DeliberateLeak::kTemporaryFile) {
      // Named by cycle so each call adds a new empty file rather than reopening one; the temporary
      // folder's count then grows by one per cycle.
      const std::string path = (fs::path(temporaryFolder_) / ("left-" + std::to_string(cycle) + ".tmp")).string();
      if (std::FILE* file = std::fopen(path.c_str(), "wb")) std::fclose(file);
    }
  }

 private:
  DeliberateLeak kind_;
  std::string hexPath_;
  std::string temporaryFolder_;
  std::vector<std::FILE*> open_;  // kept reachable: a descriptor leak, not a memory leak
};

struct Tally {
  uint64_t done = 0;
  uint64_t faulted = 0;
  uint64_t faultsFired = 0;
  uint64_t failedAsExpected = 0;
  uint64_t faultedSucceeded = 0;
  uint64_t unexpected = 0;
  std::vector<std::string> unexpectedLines;
};

FaultPlan PickFault(std::mt19937_64& random, double fraction, uint64_t commandsPerCycle) {
  FaultPlan plan;
  // No fault is planned until a cycle without one has succeeded and set commandsPerCycle, so cycle
  // 1 always runs clean and draws nothing from random. A draw in [0,1) below fraction faults, so 0
  // never faults and 1 always does once the count is known.
  if (commandsPerCycle == 0 || std::uniform_real_distribution<double>(0.0, 1.0)(random) >= fraction) return plan;
  constexpr FaultType kTypes[] = {FaultType::kUnplug, FaultType::kRefused, FaultType::kShortTransfer};
  plan.type = kTypes[std::uniform_int_distribution<int>(0, 2)(random)];
  // The command lands uniformly in 1..commandsPerCycle; with 40, it is one of the cycle's first 40
  // commands.
  plan.command = static_cast<uint32_t>(std::uniform_int_distribution<uint64_t>(1, commandsPerCycle)(random));
  // Drawn for every faulted plan, whatever its type.
  plan.residual = std::uniform_int_distribution<uint32_t>(1, kMaxResidual)(random);
  return plan;
}

std::string Kb(uint64_t bytes) { return std::to_string(bytes / 1024) + " KB"; }

void PrintText(const SoakOptions& o, const Tally& t, const Snapshot& base, const Snapshot& end, double seconds,
               const std::vector<std::string>& projectFiles, const std::vector<std::string>& findings) {
  const double perSecond = seconds > 0 ? static_cast<double>(t.done) / seconds : 0;
  std::printf("cycles done: %llu\n", static_cast<unsigned long long>(t.done));
  std::printf("cycles with a fault: %llu (fired: %llu; failed as expected: %llu; succeeded: %llu)\n",
              static_cast<unsigned long long>(t.faulted), static_cast<unsigned long long>(t.faultsFired),
              static_cast<unsigned long long>(t.failedAsExpected), static_cast<unsigned long long>(t.faultedSucceeded));
  std::printf("cycles failed as expected: %llu\n", static_cast<unsigned long long>(t.failedAsExpected));
  std::printf("unexpected outcomes: %llu\n", static_cast<unsigned long long>(t.unexpected));
  std::printf("resident memory: %s at cycle %llu, %s at the end (bound on growth: %s)\n",
              Kb(base.residentBytes).c_str(), static_cast<unsigned long long>(base.cycle),
              Kb(end.residentBytes).c_str(),
              o.rssGrowthLimitKb == 0 ? "not checked" : (std::to_string(o.rssGrowthLimitKb) + " KB").c_str());
  std::printf("open descriptors/handles: %u at cycle %llu, %u at the end\n", base.openHandles,
              static_cast<unsigned long long>(base.cycle), end.openHandles);
  std::printf("threads: %u at cycle %llu, %u at the end\n", base.threads, static_cast<unsigned long long>(base.cycle),
              end.threads);
  std::printf("files in the temporary folder: %llu at cycle %llu, %llu at the end\n",
              static_cast<unsigned long long>(base.temporaryFiles), static_cast<unsigned long long>(base.cycle),
              static_cast<unsigned long long>(end.temporaryFiles));
  std::printf("files in the project folder: %llu at cycle %llu, %llu at the end:",
              static_cast<unsigned long long>(base.projectFiles), static_cast<unsigned long long>(base.cycle),
              static_cast<unsigned long long>(end.projectFiles));
  for (const std::string& file : projectFiles) std::printf(" %s", file.c_str());
  std::printf("\ncycles per second: %.1f (%.1f s)\n", perSecond, seconds);
  for (const std::string& finding : findings) std::printf("FAILED: %s\n", finding.c_str());
  // PASSED needs both no baseline findings and no unexpected cycles, the same test as the exit
  // status and the JSON passed field.
  std::printf("%s\n", findings.empty() && t.unexpected == 0 ? "PASSED" : "FAILED");
}

std::string JsonText(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string JsonList(const std::vector<std::string>& items) {
  std::string out = "[";
  // A comma goes before every item but the first, so items a and b become ["a","b"].
  for (std::size_t i = 0; i < items.size(); ++i) out += (i ? "," : "") + JsonText(items[i]);
  return out + "]";
}

std::string JsonReport(const SoakOptions& o, const Tally& t, const Snapshot& base, const Snapshot& end, double seconds,
                       const std::vector<std::string>& projectFiles, const std::vector<std::string>& findings) {
  auto figures = [](const Snapshot& s) {
    return "{\"cycle\":" + std::to_string(s.cycle) + ",\"resident_bytes\":" + std::to_string(s.residentBytes) +
           ",\"open_handles\":" + std::to_string(s.openHandles) + ",\"threads\":" + std::to_string(s.threads) +
           ",\"temporary_files\":" + std::to_string(s.temporaryFiles) +
           ",\"project_files\":" + std::to_string(s.projectFiles) + "}";
  };
  // The scalar members are formatted into a fixed head that ends with a comma; the nested objects
  // and lists are appended to it as strings.
  char head[512];
  std::snprintf(head, sizeof head,
                "{\"seed\":%llu,\"cycles_done\":%llu,\"cycles_faulted\":%llu,\"faults_fired\":%llu,"
                "\"cycles_failed_as_expected\":%llu,\"faulted_cycles_succeeded\":%llu,\"unexpected\":%llu,"
                "\"rss_growth_limit_kb\":%llu,\"seconds\":%.3f,\"cycles_per_second\":%.2f,\"passed\":%s,",
                static_cast<unsigned long long>(o.seed), static_cast<unsigned long long>(t.done),
                static_cast<unsigned long long>(t.faulted), static_cast<unsigned long long>(t.faultsFired),
                static_cast<unsigned long long>(t.failedAsExpected),
                static_cast<unsigned long long>(t.faultedSucceeded), static_cast<unsigned long long>(t.unexpected),
                static_cast<unsigned long long>(o.rssGrowthLimitKb), seconds,
                seconds > 0 ? static_cast<double>(t.done) / seconds : 0.0,
                findings.empty() && t.unexpected == 0 ? "true" : "false");
  return head + std::string("\"baseline\":") + figures(base) + ",\"end\":" + figures(end) +
         ",\"project_files\":" + JsonList(projectFiles) + ",\"unexpected_outcomes\":" + JsonList(t.unexpectedLines) +
         ",\"findings\":" + JsonList(findings) + "}\n";
}

int Soak(SoakOptions o) {
  // Two 32-bit draws make a 64-bit seed. Setting the low bit keeps it from being 0, which would
  // mean "draw" again. The seed is printed below so it can be passed back with --seed.
  if (o.seed == 0) o.seed = (static_cast<uint64_t>(std::random_device{}()) << 32 | std::random_device{}()) | 1;
  std::mt19937_64 random(o.seed);

  std::error_code failure;
  const bool ownWorkDir = o.workDir.empty();
  if (ownWorkDir) {
    // The process id keeps soaks that run side by side (the same seed too)
    // out of each other's folders.
    o.workDir = (fs::temp_directory_path(failure) / ("morvid-soak-" + std::to_string(o.seed) + "-" +
                                                     std::to_string(morvid::platform::CurrentProcessId())))
                    .string();
  }
  // tmp is where UseTemporaryFolder points the process's temporary folder. project is the folder
  // that every cycle's setup uses.
  const std::string temporaryFolder = (fs::path(o.workDir) / "tmp").string();
  const std::string projectFolder = (fs::path(o.workDir) / "project").string();
  // Emptied first so the counts start from this run alone. A folder given with --work-dir loses
  // its earlier contents too.
  fs::remove_all(o.workDir, failure);
  fs::create_directories(temporaryFolder, failure);
  // create_directories returns false when the folder already existed, which after the removal
  // above means the folder could not be emptied.
  if (failure || !fs::create_directories(projectFolder, failure) || !UseTemporaryFolder(temporaryFolder)) {
    std::fprintf(stderr, "morvid-soak: cannot prepare the work folder %s\n", o.workDir.c_str());
    return kExitUsage;
  }
  {
    std::printf("morvid-soak: seed %llu, %llu cycles, fault fraction %.2f, baseline cycle %llu, work folder %s\n",
                static_cast<unsigned long long>(o.seed), static_cast<unsigned long long>(o.cycles), o.faultFraction,
                static_cast<unsigned long long>(o.baselineCycle), o.workDir.c_str());
    std::fflush(stdout);
  }

  std::string error;
  const auto ices = simice::CreateIces(1, simice::IceOptions{}, 0, &error);
  if (ices.empty()) {
    std::fprintf(stderr, "morvid-soak: no simulated ICE: %s\n", error.c_str());
    return kExitUsage;
  }
  host::DriverApi api;
  api.UseLinked();
  // The pauses a real ICE needs after a firmware check (half a second per
  // download) are skipped for the simulated one, which answers at once, as
  // the download benchmarks do.
  if (!o.realWaits) IceLink().SetSleep([](uint32_t) {});
  // Built once: every cycle gets the same driver, ICE, program, chip, folder and break address.
  const CycleSetup setup{&api, ices.front(), o.hexPath, o.chip, projectFolder, o.breakAddress};
  DeliberateLeaks leaks(o.leak, o.hexPath, temporaryFolder);

  Tally tally;
  Snapshot baseline;
  Snapshot end;
  double seconds = 0;
  uint64_t commandsPerCycle = 0;  // the fewest a cycle without a fault sent: faults land within a cycle
  const Clock::time_point started = Clock::now();
  {
    // Scoped so the watchdog thread is joined before the report is written; the report and cleanup
    // run unwatched.
    Watchdog watchdog(o.cycleTimeoutSeconds);
    for (uint64_t cycle = 1; cycle <= o.cycles; ++cycle) {
      // Planned before the cycle starts, so the watchdog can name the fault if the cycle hangs.
      const FaultPlan plan = PickFault(random, o.faultFraction, commandsPerCycle);
      watchdog.CycleStarts(cycle, plan);
      const CycleResult result = RunCycle(setup, plan, random);
      ++tally.done;
      if (plan.type == FaultType::kNone && result.verdict == Verdict::kSucceeded) {
        // Only fault-free, successful cycles set the bound: runs of 42 and then 40 commands leave
        // 40.
        commandsPerCycle = commandsPerCycle == 0 ? result.commands : std::min(commandsPerCycle, result.commands);
      }
      // A faulted cycle that succeeded is counted apart from one that failed as expected.
      // faultsFired counts the planned faults that RunCycle reported as fired.
      if (plan.type != FaultType::kNone) {
        ++tally.faulted;
        if (result.faultFired) ++tally.faultsFired;
        if (result.verdict == Verdict::kSucceeded) ++tally.faultedSucceeded;
      }
      if (result.verdict == Verdict::kFailedAsExpected) ++tally.failedAsExpected;
      if (result.verdict == Verdict::kUnexpected) {
        ++tally.unexpected;
        const std::string line = "cycle " + std::to_string(cycle) + " (fault " + FaultName(plan.type) + " at command " +
                                 std::to_string(plan.command) + "), step " + result.step + ": " + result.detail;
        tally.unexpectedLines.push_back(line);
        std::fprintf(stderr, "UNEXPECTED: %s\n", line.c_str());
      }
      if (o.verbose) {
        std::printf("cycle %llu: fault %s at %u, %s%s%s\n", static_cast<unsigned long long>(cycle),
                    FaultName(plan.type), plan.command,
                    result.verdict == Verdict::kSucceeded          ? "succeeded"
                    : result.verdict == Verdict::kFailedAsExpected ? "failed as expected in "
                                                                   : "UNEXPECTED in ",
                    result.step.c_str(), result.detail.empty() ? "" : (": " + result.detail).c_str());
      }
      // Runs before the baseline snapshot, so that snapshot already holds the leaks up to the
      // baseline cycle, and the end shows only those made after it.
      leaks.AfterCycle(cycle);
      // ParseOptions keeps baselineCycle between 1 and cycles, so this runs exactly once when the
      // options come from main.
      if (cycle == o.baselineCycle) baseline = TakeSnapshot(cycle, temporaryFolder, projectFolder);
    }
    seconds = std::chrono::duration<double>(Clock::now() - started).count();
    end = TakeSnapshot(o.cycles, temporaryFolder, projectFolder);  // the watchdog still runs, as at the baseline
  }
  const std::vector<std::string> projectFiles = ListFiles(projectFolder);
  // The KB bound is turned into bytes; 0 stays 0, which CompareWithBaseline reads as not checked.
  const std::vector<std::string> findings = CompareWithBaseline(baseline, end, o.rssGrowthLimitKb * 1024);

  PrintText(o, tally, baseline, end, seconds, projectFiles, findings);
  if (!o.jsonPath.empty()) {
    std::FILE* json = std::fopen(o.jsonPath.c_str(), "w");
    const std::string text = JsonReport(o, tally, baseline, end, seconds, projectFiles, findings);
    // A JSON file that cannot be opened or written is reported, but the exit status does not
    // change.
    if (json == nullptr || std::fputs(text.c_str(), json) < 0) {
      std::fprintf(stderr, "morvid-soak: cannot write %s\n", o.jsonPath.c_str());
    }
    if (json != nullptr) std::fclose(json);
  }
  // Once all cycles are done, the sleep hook set above is cleared and the simulated ICEs are
  // uninstalled, before the folder is removed.
  IceLink().SetSleep(nullptr);
  simice::UninstallAll();
  // Only a folder made here is removed. A folder given with --work-dir, or any folder with
  // --keep-work-dir, stays.
  if (ownWorkDir && !o.keepWorkDir) fs::remove_all(o.workDir, failure);
  // Returns 0 only when no cycle was unexpected and the end matches the baseline. A hang never
  // gets here, because the watchdog exits with 3.
  return findings.empty() && tally.unexpected == 0 ? 0 : kExitFailed;
}

}  // namespace
}  // namespace morvid::soak

int main(int argc, char** argv) {
  morvid::soak::SoakOptions defaults;
  defaults.hexPath = MORVID_SOAK_DEFAULT_HEX;
  defaults.breakAddress = MORVID_SOAK_DEFAULT_BREAK;
  // Sanitizer builds start with no memory bound; one can still be set with --rss-growth-limit-kb.
  defaults.rssGrowthLimitKb = MORVID_SOAK_SANITIZED ? 0 : MORVID_SOAK_RSS_GROWTH_LIMIT_KB;
  const morvid::soak::ParsedOptions parsed = morvid::soak::ParseOptions(argc, argv, defaults);
  if (parsed.help) {
    std::fputs(morvid::soak::Usage(defaults).c_str(), stdout);
    return 0;
  }
  if (!parsed.ok) {
    std::fprintf(stderr, "morvid-soak: %s\n%s", parsed.error.c_str(), morvid::soak::Usage(defaults).c_str());
    return 2;
  }
  return morvid::soak::Soak(parsed.options);
}
