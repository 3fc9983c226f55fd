// The process's simulated ICEs and their one hook into the stack: the device
// source that lists them at each enumeration and opens their node paths.
//
// The ICEs live until UninstallAll: the driver reads MORVID_SIM once per
// process, and every later initialisation, close and open finds the same
// ICEs with their flash and firmware. Only a store (store=DIR) carries them
// from one process to the next.
//
// Locks, always in this order: the environment lock, the hook lock (install
// and uninstall), then the device-source registry, then the ICE list lock,
// then one ICE's lock. The source lists and opens under its registry's lock
// and takes only the ICE list lock and an ICE's lock.
#include <algorithm>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>

#include "kvusb/I_KVDeviceSource.h"
#include "kvusb/KVDeviceIdentity.h"
#include "morvid/platform/debug_output.h"
#include "morvid/platform/filesystem.h"
#include "morvid/platform/scsi_port.h"
#include "morvid/platform/system.h"
#include "simice/simice.h"

namespace simice {
namespace {

// OS error codes the build sets for its OS: a disk that is gone, a path
// that names nothing.
constexpr std::uint32_t kDeviceGoneError = SIMICE_DEVICE_GONE_ERROR;
constexpr std::uint32_t kNoSuchPathError = SIMICE_NO_SUCH_PATH_ERROR;
constexpr const char* kRevision = "1.00";

struct IceList {
  std::mutex mutex;
  std::vector<std::shared_ptr<SimulatedIce>> ices;
  std::uint32_t nextId = 1;
};

IceList& Ices() {
  static IceList list;
  return list;
}

std::mutex& HookLock() {
  static std::mutex lock;
  return lock;
}

std::mutex& EnvironmentLock() {
  static std::mutex lock;
  return lock;
}

std::optional<InstallResult>& EnvironmentResult() {
  static std::optional<InstallResult> result;
  return result;
}

bool& Hooked() {
  static bool hooked = false;
  return hooked;
}

std::vector<std::shared_ptr<SimulatedIce>> Snapshot() {
  IceList& list = Ices();
  std::lock_guard lock(list.mutex);
  return list.ices;
}

std::string Fail(const std::string& what) { return std::string(kEnvironmentVariable) + ": " + what; }

std::string NodePathOf(const SimulatedIce& ice) { return kNodePathPrefix + std::to_string(ice.Id()); }

class SimPort final : public morvid::platform::ScsiPort {
 public:
  SimPort(std::shared_ptr<SimulatedIce> ice, std::uint32_t generation)
      : ice_(std::move(ice)), generation_(generation) {}
  morvid::platform::ScsiOutcome Execute(const morvid::platform::ScsiRequest& request) override {
    return ice_->Execute(request, generation_);
  }

 private:
  std::shared_ptr<SimulatedIce> ice_;
  std::uint32_t generation_;
};

class SimDeviceSource final : public kvusb::I_KVDeviceSource {
 public:
  bool CollectDevices(const kvusb::tagKVMassStorageFilter&, std::vector<kvusb::C_KVUsbDeviceInfo>* records,
                      std::uint32_t*) override {
    const std::string hardwareId = kvusb::MakeUsbstorHardwareId(false, kScsiVendor, kScsiProduct, kRevision);
    std::uint16_t port = 0;
    for (const std::shared_ptr<SimulatedIce>& ice : Snapshot()) {
      ++port;
      std::uint32_t generation = 0;
      if (!ice->Enumerate(&generation)) continue;
      kvusb::tagKVUsbDeviceInfoData data;
      const std::string node = NodePathOf(*ice);
      kvusb::CopyText(data.serialNumber, ice->SerialNumber());
      kvusb::CopyText(data.interfacePath, node);
      kvusb::CopyText(data.hardwareId, hardwareId);
      kvusb::CopyText(data.nodePath, node);
      data.deviceKind = kvusb::kDeviceKindMassStorage;
      data.hubNumber = 0;
      data.portNumber = port;
      records->push_back(kvusb::C_KVUsbDeviceInfo(data));
    }
    return true;
  }

  // Node paths "<prefix><id>" are this source's; an ICE that is gone answers
  // as a disk that left the bus, an unknown id as a path that names nothing.
  bool OpenDevice(const std::string& path, std::unique_ptr<morvid::platform::ScsiPort>* port,
                  std::uint32_t* osError) override {
    const std::string prefix = kNodePathPrefix;
    if (path.compare(0, prefix.size(), prefix) != 0) return false;
    const std::string id = path.substr(prefix.size());
    for (const std::shared_ptr<SimulatedIce>& ice : Snapshot()) {
      if (std::to_string(ice->Id()) != id) continue;
      const std::optional<std::uint32_t> generation = ice->OpenGeneration();
      if (!generation) {
        *osError = kDeviceGoneError;
        return true;
      }
      *port = std::make_unique<SimPort>(ice, *generation);
      return true;
    }
    *osError = kNoSuchPathError;
    return true;
  }
};

SimDeviceSource& Source() {
  static SimDeviceSource source;
  return source;
}

void HookIn() {
  std::lock_guard lock(HookLock());
  if (Hooked()) return;
  kvusb::RegisterExtraDeviceSource(&Source());
  Hooked() = true;
}

bool IdInUse(const IceList& list, std::uint32_t id) {
  for (const std::shared_ptr<SimulatedIce>& ice : list.ices) {
    if (ice->Id() == id) return true;
  }
  return false;
}

// The ICEs of one CreateIces call, added to the list only when all of them
// could be made.
std::vector<std::shared_ptr<SimulatedIce>> MakeIces(std::size_t count, const IceOptions& options,
                                                    std::uint32_t firstId, std::string* error) {
  SimChipModel model;
  if (!ChipModelFor(options.chipCode, &model)) {
    *error = Fail("unknown chip code " + std::to_string(options.chipCode));
    return {};
  }
  IceList& list = Ices();
  std::lock_guard lock(list.mutex);
  const std::uint32_t first = firstId != 0 ? firstId : list.nextId;
  std::vector<std::shared_ptr<SimulatedIce>> created;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t id = first + static_cast<std::uint32_t>(i);
    if (IdInUse(list, id)) {
      *error = Fail("an ICE numbered " + std::to_string(id) + " is already installed");
      return {};
    }
    auto ice = std::make_shared<SimulatedIce>(id, model, options, kDeviceGoneError);
    if (!options.storeDir.empty() && !ice->OpenStore(options.storeDir, !options.flash.empty(), error)) {
      *error = Fail(*error);
      return {};
    }
    created.push_back(std::move(ice));
  }
  list.ices.insert(list.ices.end(), created.begin(), created.end());
  list.nextId = std::max(list.nextId, first + static_cast<std::uint32_t>(count));
  return created;
}

void Report(const std::string& error) {
  const std::string line = error + "\n";
  std::fputs(line.c_str(), stderr);
  morvid::platform::DebugOutput(line.c_str());
}

}  // namespace

std::vector<std::shared_ptr<SimulatedIce>> CreateIces(std::size_t count, const IceOptions& options,
                                                      std::uint32_t firstId, std::string* error) {
  std::string reason;
  std::vector<std::shared_ptr<SimulatedIce>> created = MakeIces(count, options, firstId, &reason);
  if (created.empty() && error != nullptr) *error = reason;
  if (!created.empty()) HookIn();
  return created;
}

std::size_t IceCount() {
  IceList& list = Ices();
  std::lock_guard lock(list.mutex);
  return list.ices.size();
}

std::shared_ptr<SimulatedIce> IceAt(std::size_t index) {
  IceList& list = Ices();
  std::lock_guard lock(list.mutex);
  return index < list.ices.size() ? list.ices[index] : nullptr;
}

InstallResult InstallFromText(std::string_view text) {
  InstallResult result;
  SimRequestParse parsed = ParseSimRequest(text);
  if (!parsed.ok) {
    result.error = parsed.error;
    return result;
  }
  if (!parsed.request.enabled) {
    result.ok = true;
    return result;
  }
  const std::string& storeDir = parsed.request.ice.storeDir;
  if (!storeDir.empty() && !morvid::platform::IsDirectory(storeDir.c_str())) {
    result.error = Fail("store folder \"" + storeDir + "\" does not exist");
    return result;
  }
  if (!parsed.request.flashPath.empty()) {
    SimChipModel model;
    ChipModelFor(parsed.request.ice.chipCode, &model);
    if (!LoadFlashImage(parsed.request.flashPath, model, &parsed.request.ice.flash, &result.error)) return result;
  }
  result.iceCount =
      CreateIces(parsed.request.count, parsed.request.ice, parsed.request.firstId, &result.error).size();
  result.ok = result.iceCount != 0;
  return result;
}

InstallResult InstallFromEnvironment() {
  std::lock_guard lock(EnvironmentLock());
  std::optional<InstallResult>& stored = EnvironmentResult();
  if (stored) return *stored;
  const char* text = morvid::platform::GetEnv(kEnvironmentVariable);
  stored = text != nullptr ? InstallFromText(text) : InstallResult{true, {}, 0};
  if (!stored->ok) Report(stored->error);
  return *stored;
}

void UninstallAll() {
  std::lock_guard environment(EnvironmentLock());
  {
    std::lock_guard hook(HookLock());
    if (Hooked()) {
      kvusb::UnregisterExtraDeviceSource(&Source());
      Hooked() = false;
    }
  }
  std::vector<std::shared_ptr<SimulatedIce>> removed;
  {
    IceList& list = Ices();
    std::lock_guard lock(list.mutex);
    removed.swap(list.ices);
  }
  for (const std::shared_ptr<SimulatedIce>& ice : removed) ice->Unplug();
  EnvironmentResult().reset();
}

}  // namespace simice
