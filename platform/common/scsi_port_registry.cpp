// Port openers registered at run time (the simulated ICE, test fakes) are
// asked first, in registration order; a path no opener claims goes to the OS
// backend. The list is guarded so providers may come and go while other
// threads open ports. Openers run under the lock, so an opener that is being
// unregistered is never called afterwards; an opener may itself open a port
// (the lock is re-entrant) but must not register or unregister from inside.
#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

#include "morvid/platform/scsi_port.h"

namespace morvid::platform {
namespace {

struct Registration {
  ScsiPortOpener opener;
  void* context;
  bool operator==(const Registration&) const = default;
};

struct Registry {
  std::recursive_mutex mutex;
  std::vector<Registration> openers;
};

Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

}  // namespace

void RegisterScsiPortOpener(ScsiPortOpener opener, void* context) {
  if (opener == nullptr) return;
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  const Registration entry{opener, context};
  if (std::find(registry.openers.begin(), registry.openers.end(), entry) == registry.openers.end()) {
    registry.openers.push_back(entry);
  }
}

void UnregisterScsiPortOpener(ScsiPortOpener opener, void* context) {
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  std::erase(registry.openers, Registration{opener, context});
}

std::unique_ptr<ScsiPort> OpenScsiPort(const std::string& path, uint32_t* osError) {
  uint32_t ignored = 0;
  uint32_t* error = osError != nullptr ? osError : &ignored;
  {
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    for (const Registration& entry : registry.openers) {
      bool claimed = false;
      uint32_t openerError = 0;
      std::unique_ptr<ScsiPort> port = entry.opener(entry.context, path, &openerError, &claimed);
      if (port != nullptr) return port;
      if (claimed) {
        // The path belongs to this provider: its refusal is final.
        *error = openerError;
        return nullptr;
      }
    }
  }
  return OpenOsScsiPort(path, error);
}

}  // namespace morvid::platform
