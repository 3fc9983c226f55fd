/*
 * Gives each worker a MORVID_SIM text naming only its own ICE. WorkerSimulation finds the ICE
 * installed in this process by serial. SingleIceSimulation then keeps every other item and
 * replaces count and id.
 */
#include "flash/WorkerSimulation.h"

#include <sstream>

#include "simice/simice.h"

namespace morvid::cli {
namespace {

std::string Trim(const std::string& text) {
  const std::size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string::npos) return {};
  return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}

std::string KeyOf(const std::string& item) { return Trim(item.substr(0, item.find('='))); }

}  // namespace

std::string SingleIceSimulation(const std::string& text, uint32_t id) {
  std::string kept;
  // Example: " store=/s , count=3,id=2" with id 5 gives "store=/s,count=1,id=5".
  if (Trim(text) != "1") {
    std::istringstream items(text);
    for (std::string item; std::getline(items, item, ',');) {
      const std::string key = KeyOf(item);
      if (key == "count" || key == "id") continue;
      kept += Trim(item) + ",";
    }
  }
  return kept + "count=1,id=" + std::to_string(id);
}

std::string WorkerSimulation(const std::string& text, const std::string& serial) {
  const std::string trimmed = Trim(text);
  if (trimmed.empty() || trimmed == "0") return text;
  for (std::size_t i = 0; i < simice::IceCount(); ++i) {
    const std::shared_ptr<simice::SimulatedIce> ice = simice::IceAt(i);
    if (ice != nullptr && ice->SerialNumber() == serial) return SingleIceSimulation(text, ice->Id());
  }
  // No installed ICE has this serial, so the worker gets no simulation.
  return "0";
}

}  // namespace morvid::cli
