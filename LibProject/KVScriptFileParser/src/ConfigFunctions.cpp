// The locked function-style interface. Every call takes the process-wide
// configuration lock, creates the shared object on first use and keeps every
// exception inside the library.
#include <memory>
#include <mutex>

#include "scriptparser/ConfigAccess.h"

namespace {

std::recursive_mutex& ConfigLock() {
  static std::recursive_mutex lock;
  return lock;
}

// Created on first use, under the lock; lives until the process exits.
BootScriptParse& SharedConfig() {
  static std::unique_ptr<BootScriptParse> config;
  if (!config) config = std::make_unique<BootScriptParse>();
  return *config;
}

// Runs `operation` on the shared object under the lock; `failure` when
// anything throws.
template <typename Result, typename Operation>
Result WithConfig(Result failure, Operation operation) {
  try {
    std::lock_guard<std::recursive_mutex> guard(ConfigLock());
    return operation(SharedConfig());
  } catch (...) {
    return failure;
  }
}

}  // namespace

bool SetConfig(const char* path) {
  return WithConfig(false, [&](BootScriptParse& c) { return c.SetConfig(path); });
}

bool LoadDeviceSettings() {
  return WithConfig(false, [](BootScriptParse& c) { return c.LoadDeviceSettings(); });
}

int GetDevNum() {
  return WithConfig(0, [](BootScriptParse& c) { return c.GetDevNum(); });
}

int GetChipTypeAt(int index) {
  return WithConfig(0, [&](BootScriptParse& c) { return c.GetChipTypeAt(index); });
}

int ReadChipOptions(ChipOptions* options) {
  return WithConfig(0, [&](BootScriptParse& c) { return c.ReadChipOptions(options); });
}

int WriteChipOptions(const ChipOptions* options) {
  return WithConfig(0, [&](BootScriptParse& c) { return c.WriteChipOptions(options); });
}

int ParseBootScript(const char* path, int* cpuKind, ScriptActionList& actions) {
  return WithConfig(0, [&](BootScriptParse& c) { return c.ParseBootScript(path, cpuKind, actions); });
}

DeviceIdentity GetDeviceIdentity() {
  return WithConfig(DeviceIdentity{}, [](BootScriptParse& c) { return c.GetDeviceIdentity(); });
}
