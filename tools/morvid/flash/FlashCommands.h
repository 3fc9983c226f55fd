// The flash commands: download (with its erase, program and verify steps,
// the identical-image check and the start afterwards), erase and verify, each
// the debugger's download sequence with its steps selected.
#pragma once
#include <string>

#include <nlohmann/json.hpp>

#include "args/CommandLine.h"
#include "hostlink/CliHost.h"
#include "flash/ReadBack.h"
#include "report/ExitStatus.h"
#include "report/Reporter.h"

namespace morvid::cli {

class DebugSession;

struct FlashJob {
  std::string hexPath;
  std::string chip;           // catalogue spelling
  std::string projectFolder;  // kept per chip: the chip options live there
  bool erase = true;
  bool program = true;
  bool verify = true;           // the driver's checksum, then every programmed byte read back
  bool skipIdentical = false;  // read back first; program only when the flash differs
  std::string serial;          // the ICE asked for (--serial), empty for the first
};

// Runs the job; `data` receives "file", "steps", "skipped" and what the
// read-back found ("verify", "verified_bytes", ...).
Outcome RunFlashJob(host::CliHost& host, const FlashJob& job, Reporter& out, nlohmann::json* data);

// Erases the whole flash (a download of an empty image with the erase step only).
Outcome RunErase(host::CliHost& host, const std::string& chip, const std::string& projectFolder, nlohmann::json* data);

// The outcome of a failed download judged from what the driver printed
// since `transcriptStart`: a missing ICE, or a failure named by the driver's
// first error line (else `fallback`). A failed verify step is a failure
// here, not a mismatch: the driver prints the same line when the ICE did not
// answer; the read-back tells the two apart.
Outcome JudgeDownloadFailure(const std::string& transcript, std::size_t transcriptStart, const std::string& fallback);

// The default project folder of a chip: under $XDG_CACHE_HOME, ~/.cache,
// %LOCALAPPDATA% or the temporary folder, "morvid/MODEL".
std::string DefaultProjectFolder(const std::string& chip);

// `download` (its steps chosen by the flags, `--run` resetting the target
// afterwards through `session`), `erase` or `verify` in the project folder
// of the options (default: the chip's cache folder).
Outcome RunFlashCommand(const std::string& name, const CommandArguments& a, const GlobalOptions& g,
                        host::CliHost& host, DebugSession& session, Reporter& out, nlohmann::json* data);

}  // namespace morvid::cli
