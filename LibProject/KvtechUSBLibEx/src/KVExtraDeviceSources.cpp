// The registry of extra device sources. Collection and opening run under the
// registry's lock so that a source being unregistered is never called
// afterwards.
#include <algorithm>
#include <mutex>
#include <vector>

#include "kvusb/I_KVDeviceSource.h"

namespace kvusb {
namespace {

// Holds raw pointers; the registry never deletes a source, so its owner keeps it alive until it is
// unregistered.
struct SourceRegistry {
  std::mutex mutex;
  std::vector<I_KVDeviceSource*> sources;
};

SourceRegistry& TheRegistry() {
  // Built on first use; C++ makes that initialisation thread-safe.
  static SourceRegistry registry;
  return registry;
}

}  // namespace

void RegisterExtraDeviceSource(I_KVDeviceSource* source) {
  if (source == nullptr) return;
  SourceRegistry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  // A pointer is stored once, so registering it again does not make the source be asked twice.
  if (std::find(registry.sources.begin(), registry.sources.end(), source) == registry.sources.end()) {
    registry.sources.push_back(source);
  }
}

void UnregisterExtraDeviceSource(I_KVDeviceSource* source) {
  SourceRegistry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  std::erase(registry.sources, source);
}

bool CollectFromExtraSources(const tagKVMassStorageFilter& filter, std::vector<C_KVUsbDeviceInfo>* records,
                             uint32_t* lastError) {
  SourceRegistry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  bool allListed = true;
  for (I_KVDeviceSource* source : registry.sources) {
    // Every source is asked even after one fails, appending in registration order and sharing
    // lastError, so a later source may overwrite it.
    if (!source->CollectDevices(filter, records, lastError)) allListed = false;
  }
  return allListed;
}

std::unique_ptr<morvid::platform::ScsiPort> OpenDevicePort(const std::string& path, uint32_t* osError) {
  uint32_t ignored = 0;
  uint32_t* error = osError != nullptr ? osError : &ignored;
  {
    SourceRegistry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    for (I_KVDeviceSource* source : registry.sources) {
      std::unique_ptr<morvid::platform::ScsiPort> port;
      uint32_t sourceError = 0;
      // The first source that claims the path decides, even with a null port, whose error is then
      // reported; only when none claims it is the OS port opened, after the lock is released.
      if (source->OpenDevice(path, &port, &sourceError)) {
        if (port == nullptr) *error = sourceError;
        return port;
      }
    }
  }
  return morvid::platform::OpenOsScsiPort(path, error);
}

}  // namespace kvusb
