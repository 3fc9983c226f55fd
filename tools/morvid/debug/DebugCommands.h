// The one-shot debugging commands (read, write, regs, reset, step, until,
// go, break) and the prompt of `debug`, each on a started session.
#pragma once
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "args/CommandLine.h"
#include "debug/DebugSession.h"
#include "hostlink/CliHost.h"
#include "report/ExitStatus.h"
#include "report/Reporter.h"

namespace morvid::cli {

// `timeoutMs` bounds each command of the prompt; `data` receives the
// command's data for the result.
Outcome RunDebugCommand(const std::string& name, const CommandArguments& a, DebugSession& session,
                        host::CliHost& host, Reporter& out, uint32_t timeoutMs, nlohmann::json* data);

}  // namespace morvid::cli
