/*
 * Gives each exit status the lower-case name that JSON results carry in "status"; a value outside
 * the enumeration leaves the switch and is named "failed".
 */
#include "report/ExitStatus.h"

namespace morvid::cli {

const char* StatusName(ExitStatus status) {
  switch (status) {
    case ExitStatus::kOk: return "ok";
    case ExitStatus::kFailed: return "failed";
    case ExitStatus::kUsage: return "usage";
    case ExitStatus::kVerifyMismatch: return "verify-mismatch";
    case ExitStatus::kNoIce: return "no-ice";
    case ExitStatus::kTimeout: return "timeout";
    case ExitStatus::kUnverifiable: return "unverifiable";
    case ExitStatus::kInterrupted: return "interrupted";
  }
  return "failed";
}

}  // namespace morvid::cli
