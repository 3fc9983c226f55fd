// `morvid list`: every ICE found with its serial number, mode and target
// chip, and (Linux) the ICE disks that cannot be opened for lack of
// permission, with the fix.
#pragma once
#include <nlohmann/json.hpp>

#include "report/ExitStatus.h"
#include "report/Reporter.h"

namespace morvid::cli {

Outcome RunList(Reporter& out, nlohmann::json* data);

}  // namespace morvid::cli
