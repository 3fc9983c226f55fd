// The exit statuses of `morvid`, one per kind of outcome, so that a script
// can tell a verify mismatch from a missing ICE without parsing text.
#pragma once
#include <string>

namespace morvid::cli {

enum class ExitStatus : int {
  kOk = 0,
  kFailed = 1,          // the operation ran and failed (write, erase, target mismatch, bad file)
  kUsage = 2,           // the command line is wrong (unknown chip, bad argument)
  kVerifyMismatch = 3,  // the verify ran and the flash does not hold the image
  kNoIce = 4,           // no ICE found, or the one found cannot be used
  kTimeout = 5,         // a wait ran past its bound (--timeout)
  kUnverifiable = 6,    // the flash cannot be read back (ICE in boot mode, code hidden by protection)
  // Ctrl+C or a termination request ended the command after it cleaned up
  // (--all: its workers stopped, its temporary folder removed); 128 + 2,
  // what a shell reports for a program that SIGINT ended.
  kInterrupted = 130,
};

// "ok", "failed", "usage", "verify-mismatch", "no-ice", "timeout", "unverifiable", "interrupted".
const char* StatusName(ExitStatus status);

// What a command ends with: the status and, on failure, the reason.
struct Outcome {
  ExitStatus status = ExitStatus::kOk;
  std::string error;

  static Outcome Ok() { return {}; }
  static Outcome Fail(ExitStatus status, std::string error) { return {status, std::move(error)}; }
  bool ok() const { return status == ExitStatus::kOk; }
  // The driver ended debugging because the ICE went away.
  static Outcome IceLost() { return Fail(ExitStatus::kNoIce, "the driver ended debugging (ICE lost)"); }
};

}  // namespace morvid::cli
