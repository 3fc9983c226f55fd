// The simulated ICEs a worker of --all installs. Every process that reads
// MORVID_SIM installs all the ICEs it asks for, and with store=DIR each one
// opens (and with flash= rewrites) the store files of every ICE: workers
// sharing the text would write each other's files while those ICEs are
// being programmed. Each worker therefore gets a text for its own ICE only:
// the same options, one ICE, that ICE's number (and so its serial number
// and store files).
#pragma once
#include <cstdint>
#include <string>

namespace morvid::cli {

// `text` (MORVID_SIM) reduced to the one ICE numbered `id`: its count and
// id items replaced by count=1,id=<id>; "1" (one ICE, the defaults) becomes
// "count=1,id=<id>".
std::string SingleIceSimulation(const std::string& text, uint32_t id);

// The MORVID_SIM text of the worker for the ICE `serial` when this process
// runs with `text`: the single-ICE text for a simulated ICE installed here,
// "0" (none) for an ICE that is not simulated, and `text` itself when it
// asks for no simulation.
std::string WorkerSimulation(const std::string& text, const std::string& serial);

}  // namespace morvid::cli
