// `morvid chips`: the supported chips with flash size and configuration-byte
// address.
#pragma once
#include <nlohmann/json.hpp>

#include "report/ExitStatus.h"
#include "report/Reporter.h"

namespace morvid::cli {

Outcome RunChips(Reporter& out, nlohmann::json* data);

}  // namespace morvid::cli
