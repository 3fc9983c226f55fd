// morvid dap: the debug adapter on the standard input and output, or for one
// client on 127.0.0.1:PORT.
#pragma once
#include <cstdint>
#include <optional>

#include "args/CommandLine.h"

namespace morvid::dap {

// Serves one client until it disconnects or its input ends; the exit status.
// `defaults` fill launch arguments the client leaves out (--chip, --sim, ...).
int RunDap(const cli::GlobalOptions& defaults, std::optional<uint16_t> port);

}  // namespace morvid::dap
