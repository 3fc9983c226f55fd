#include "flash/Gang.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <system_error>

#include "ices/IceList.h"
#include "flash/GangFolder.h"
#include "flash/GangSerials.h"
#include "flash/WorkerSimulation.h"
#include "morvid/platform/interrupt.h"
#include "morvid/platform/process.h"
#include "morvid/platform/system.h"

namespace morvid::cli {
namespace {

constexpr uint32_t kPollMs = 10;
constexpr char kSimulationVariable[] = "MORVID_SIM";
// Worker start-up and shut-down on top of the command's own bound.
constexpr uint32_t kWorkerGraceMs = 10000;
constexpr char kProjectOptionFile[] = "Kv73ProjCfg.ini";
// A file a worker wrote may stay open for a moment after the worker ended
// (Windows: while the system closes its handles or a virus scanner reads
// the file), so the folder's removal is tried again for a while.
constexpr uint32_t kRemoveRetryMs = 50;
constexpr uint32_t kRemoveGraceMs = 1000;

struct Worker {
  std::string serial;
  std::string outputPath;
  std::string errorPath;
  platform::ChildProcess process;
  bool done = false;
  ExitStatus status = ExitStatus::kFailed;
  nlohmann::json result;
};

// The worker's result object: the last line of its output that parses as one.
nlohmann::json ResultOf(const std::string& path) {
  std::ifstream file(path);
  std::string line;
  nlohmann::json result;
  while (std::getline(file, line)) {
    const nlohmann::json parsed = nlohmann::json::parse(line, nullptr, false);
    if (parsed.is_object() && parsed.value("event", "") == "result") result = parsed;
  }
  return result;
}

std::string LastLine(const std::string& path) {
  std::ifstream file(path);
  std::string line;
  std::string last;
  while (std::getline(file, line)) {
    if (!line.empty()) last = line;
  }
  return last;
}

ExitStatus StatusOfCode(int code) {
  switch (code) {
    case 0: return ExitStatus::kOk;
    case 2: return ExitStatus::kUsage;
    case 3: return ExitStatus::kVerifyMismatch;
    case 4: return ExitStatus::kNoIce;
    case 5: return ExitStatus::kTimeout;
    case 6: return ExitStatus::kUnverifiable;
    case static_cast<int>(ExitStatus::kInterrupted): return ExitStatus::kInterrupted;
    default: return ExitStatus::kFailed;
  }
}

void Finish(Worker& worker, int code, bool timedOut) {
  worker.done = true;
  worker.result = ResultOf(worker.outputPath);
  if (timedOut) {
    worker.status = ExitStatus::kTimeout;
    worker.result = {{"status", StatusName(ExitStatus::kTimeout)},
                     {"exit_code", static_cast<int>(ExitStatus::kTimeout)},
                     {"error", "the worker did not end in time and was stopped"}};
    return;
  }
  worker.status = StatusOfCode(code);
  if (!worker.result.is_object()) {
    worker.result = {{"status", StatusName(worker.status)},
                     {"exit_code", code},
                     {"error", "the worker ended without a result: " + LastLine(worker.errorPath)}};
  }
}

// A worker programs in a folder of its own (its flash image must not be
// shared) but with the options of the project itself: the worker's folder
// gets the project's option file, replacing what an earlier run left there.
// Without one, a stale copy goes too, so that the worker starts from the
// template just as a single download in the project folder does.
bool SeedWorkerProject(const std::filesystem::path& project, const std::filesystem::path& worker,
                       std::string* error) {
  namespace fs = std::filesystem;
  const fs::path options = project / kProjectOptionFile;
  const fs::path copy = worker / kProjectOptionFile;
  std::error_code failure;
  fs::create_directories(worker, failure);
  fs::remove(copy, failure);  // MinGW's copy_file does not always replace a file
  if (fs::exists(options, failure)) fs::copy_file(options, copy, failure);
  if (failure) *error = "cannot give " + worker.string() + " the project's options: " + failure.message();
  return !failure;
}

// A worker the gang stopped (or never started) because it was interrupted.
void Interrupted(Worker& worker, const char* interruption) {
  worker.done = true;
  worker.status = ExitStatus::kInterrupted;
  worker.result = {{"status", StatusName(ExitStatus::kInterrupted)},
                   {"exit_code", static_cast<int>(ExitStatus::kInterrupted)},
                   {"error", std::string("stopped: the run was interrupted by ") + interruption}};
}

void RemoveFolder(const std::filesystem::path& folder, std::error_code* failure) {
  for (uint32_t waited = 0;; waited += kRemoveRetryMs) {
    std::filesystem::remove_all(folder, *failure);
    if (!*failure || waited >= kRemoveGraceMs) return;
    platform::SleepMs(kRemoveRetryMs);
  }
}

void Report(const Worker& worker, Reporter& out) {
  nlohmann::json entry = worker.result;
  entry.erase("event");
  entry["serial"] = worker.serial;
  out.Event({{"event", "ice"}, {"serial", worker.serial}, {"result", entry}});
  std::string line = PrintableSerial(worker.serial) + "  " + StatusName(worker.status);
  if (entry.contains("elapsed_ms")) line += "  " + std::to_string(entry["elapsed_ms"].get<long long>()) + " ms";
  if (entry.value("skipped", false)) line += "  (identical, not programmed)";
  if (entry.contains("error")) line += "  " + entry["error"].get<std::string>();
  out.Line(line);
}

}  // namespace

Outcome RunGang(const GangRequest& request, Reporter& out) {
  namespace fs = std::filesystem;
  // From before the first worker starts until the folder is gone, Ctrl+C and
  // termination requests are only recorded: the loop below acts on them.
  platform::InterruptCatcher interrupts;
  const IceListing listing = ListIces();
  if (!listing.ok) return Outcome::Fail(ExitStatus::kNoIce, listing.error);
  if (listing.serials.empty()) return Outcome::Fail(ExitStatus::kNoIce, "no ICE found");

  std::error_code failure;
  const fs::path temporary = fs::temp_directory_path(failure);
  if (failure) return Outcome::Fail(ExitStatus::kFailed, "no temporary folder: " + failure.message());
  for (const fs::path& left : RemoveAbandonedGangFolders(temporary, &platform::ProcessAlive)) {
    out.Notice("removed " + left.string() + ", left by a run with --all that was killed");
  }
  const auto ticks = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  const fs::path folder = temporary / GangFolderName(platform::CurrentProcessId(), ticks);
  fs::create_directories(folder, failure);
  if (failure) return Outcome::Fail(ExitStatus::kFailed, "cannot create " + folder.string() + ": " + failure.message());

  const std::string program = platform::ExecutablePath();
  const char* simulation = platform::GetEnv(kSimulationVariable);
  std::vector<std::unique_ptr<Worker>> workers;
  const std::vector<std::string> refusals = RefusedSerials(listing.serials);
  for (std::size_t i = 0; i < listing.serials.size(); ++i) {
    const std::string& serial = listing.serials[i];
    auto worker = std::make_unique<Worker>();
    worker->serial = serial;
    if (!refusals[i].empty()) {
      worker->done = true;
      worker->result = {{"status", StatusName(ExitStatus::kFailed)}, {"exit_code", 1}, {"error", refusals[i]}};
      Report(*worker, out);
      workers.push_back(std::move(worker));
      continue;
    }
    if (interrupts.Caught() != nullptr) {  // not started; reported with the stopped ones
      workers.push_back(std::move(worker));
      continue;
    }
    worker->outputPath = (folder / (serial + ".out")).string();
    worker->errorPath = (folder / (serial + ".err")).string();
    std::vector<std::string> arguments{program};
    arguments.insert(arguments.end(), request.workerArguments.begin(), request.workerArguments.end());
    const std::string project = (fs::path(request.projectBase) / serial).string();
    arguments.insert(arguments.end(), {"--project", project, "--serial", serial, "--json"});
    if (simulation != nullptr) arguments.insert(arguments.end(), {"--sim", WorkerSimulation(simulation, serial)});
    std::string error;
    if (!SeedWorkerProject(request.projectBase, project, &error) ||
        !worker->process.Start(arguments, worker->outputPath, worker->errorPath, &error)) {
      worker->done = true;
      worker->result = {{"status", "failed"}, {"exit_code", 1}, {"error", error}};
      Report(*worker, out);
    }
    workers.push_back(std::move(worker));
  }

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(request.timeoutMs + kWorkerGraceMs);
  std::size_t pending = 0;
  for (const auto& worker : workers) pending += worker->done ? 0 : 1;
  const char* interruption = nullptr;
  while (pending > 0 && (interruption = interrupts.Caught()) == nullptr) {
    const bool late = std::chrono::steady_clock::now() > deadline;
    for (const auto& worker : workers) {
      if (worker->done) continue;
      int code = 0;
      if (worker->process.Wait(0, &code)) {
        Finish(*worker, code, false);
      } else if (late) {
        worker->process.Kill();
        Finish(*worker, 0, true);
      } else {
        continue;
      }
      Report(*worker, out);
      --pending;
    }
    if (pending > 0) platform::SleepMs(kPollMs);
  }
  // Ctrl+C at a terminal or console reaches the workers too: they may have
  // ended from it before the loop saw the request.
  if (interruption == nullptr) interruption = interrupts.Caught();
  std::size_t stopped = 0;
  if (interruption != nullptr) {
    for (const auto& worker : workers) {
      if (worker->done) continue;
      worker->process.Kill();  // no-op for one never started
      Interrupted(*worker, interruption);
      Report(*worker, out);
      ++stopped;
    }
  }
  RemoveFolder(folder, &failure);
  const std::string leftover = failure ? "; cannot remove " + folder.string() + ": " + failure.message() : "";

  nlohmann::json ices = nlohmann::json::array();
  std::size_t succeeded = 0;
  Outcome outcome;
  for (const auto& worker : workers) {
    nlohmann::json entry = worker->result;
    entry.erase("event");
    entry["serial"] = worker->serial;
    ices.push_back(entry);
    if (worker->status == ExitStatus::kOk) {
      ++succeeded;
    } else if (outcome.ok()) {
      outcome = Outcome::Fail(worker->status,
                              PrintableSerial(worker->serial) + ": " + entry.value("error", std::string("failed")));
    }
  }
  out.Line(std::to_string(succeeded) + " of " + std::to_string(workers.size()) + " ICE(s) succeeded");
  // A request that came when every ICE was done interrupted nothing.
  if (interruption != nullptr && succeeded < workers.size()) {
    outcome = Outcome::Fail(ExitStatus::kInterrupted,
                            std::string("interrupted by ") + interruption + ": " + std::to_string(stopped) +
                                " unfinished worker(s) stopped (program their ICEs again), " +
                                std::to_string(succeeded) + " of " + std::to_string(workers.size()) +
                                " ICE(s) succeeded" + (leftover.empty() ? ", temporary files removed" : leftover));
  } else if (!outcome.ok()) {
    outcome.error = std::to_string(workers.size() - succeeded) + " of " + std::to_string(workers.size()) +
                    " ICE(s) failed; first: " + outcome.error + leftover;
  } else if (!leftover.empty()) {
    out.Notice(leftover.substr(2));
  }
  out.Result(request.command, outcome,
             {{"ices", ices}, {"succeeded", succeeded}, {"failed", workers.size() - succeeded}});
  return outcome;
}

std::vector<std::string> WorkerArguments(const std::vector<std::string>& arguments) {
  std::vector<std::string> kept;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& a = arguments[i];
    if (a == "--all" || a == "--json" || a == "--quiet" || a == "-q" || a.rfind("--project=", 0) == 0 ||
        a.rfind("--sim=", 0) == 0) {
      continue;
    }
    if (a == "--project" || a == "--sim") {
      ++i;
      continue;
    }
    kept.push_back(a);
  }
  return kept;
}

}  // namespace morvid::cli
