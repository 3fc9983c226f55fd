// One command on every ICE at once: one worker process per ICE (the driver
// keeps process-wide state), each this program with --serial and --json;
// one line (or JSON event) per ICE as it ends, then a summary.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "report/ExitStatus.h"
#include "report/Reporter.h"

namespace morvid::cli {

struct GangRequest {
  std::string command;
  // The command line without --all, the output options, --project and --sim
  // (each worker gets the simulated ICE of its own, see WorkerSimulation.h).
  std::vector<std::string> workerArguments;
  // Each worker's project folder is projectBase/<serial>, seeded with the
  // option file of projectBase so that every ICE gets the project's
  // configuration bytes; the flash image of
  // a download is written there.
  std::string projectBase;
  uint32_t timeoutMs = 0;                    // per worker; it is killed after it
};

// Success only when every ICE succeeded; otherwise the status of the first
// failing ICE in the listed order. Ctrl+C or a termination request stops
// the workers still running and ends with kInterrupted; the workers' output
// folder (see GangFolder.h) is removed in every case but a kill.
Outcome RunGang(const GangRequest& request, Reporter& out);

// The command line of a worker: `arguments` (this program's, without the
// program name) without --all, the output options, the project folder and
// the simulated ICEs, which RunGang sets per worker.
std::vector<std::string> WorkerArguments(const std::vector<std::string>& arguments);

}  // namespace morvid::cli
