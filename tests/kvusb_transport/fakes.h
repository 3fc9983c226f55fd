// Test doubles of the transport: a device object that counts its live
// instances and records its commands, and a device source whose records the
// test edits between enumerations.
#pragma once
#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "kvusb/C_KVMassStorageDeviceAgent.h"
#include "kvusb/I_KVDeviceSource.h"
#include "kvusb/I_KVMassStorageDevice.h"
#include "kvusb/KVDeviceIdentity.h"

namespace kvusb::test {

// MakeRecord's default hardware ID; its vendor and product are the ones IceFilter asks for, so
// default records pass the identity check.
constexpr const char* kIceHardwareId = "USBSTOR\\DiskDEVERUR_USB-MSDC_DISK_A_1.00";

// The node path is built from the serial, so each record has its own; other fields keep
// tagKVUsbDeviceInfoData's defaults.
inline C_KVUsbDeviceInfo MakeRecord(const std::string& serial, const char* hardwareId = kIceHardwareId) {
  tagKVUsbDeviceInfoData data;
  CopyText(data.serialNumber, serial);
  CopyText(data.hardwareId, hardwareId);
  CopyText(data.nodePath, "/sim/" + serial);
  return C_KVUsbDeviceInfo(data);
}

// Shared by every fake device of one test. live rises in each FakeDevice constructor and falls in
// its destructor, so it counts objects not yet deleted; tests read it to see whether objects were
// kept, released or leaked.
struct FakeWorld {
  std::atomic<int> live{0};
  std::set<std::string> unopenable;  // serials whose Open fails
  std::atomic<int> reads{0};
  std::atomic<int> writes{0};
  int logRefusals = 0;               // SetLogOption answers 0 when set
  std::vector<int> logSwitches;      // every SetLogOption switch seen
  std::function<void()> commandHook; // runs inside each command
};

class FakeDevice final : public I_KVMassStorageDevice, public I_KVUsbDeviceInternal {
 public:
  // Starts with one reference, owned by whoever called the factory.
  FakeDevice(const C_KVUsbDeviceInfo& info, FakeWorld* world) : info_(info), world_(world) { ++world_->live; }

  uint32_t AddRef() override { return ++references_; }
  // The last Release deletes the object; the destructor is private, so nothing else can.
  uint32_t Release() override {
    const uint32_t left = --references_;
    if (left == 0) delete this;
    return left;
  }
  // Both public kinds get the same pointer. No reference is added, so callers must not Release
  // what they get; any other kind fails with kE_FAIL.
  int32_t QueryInterface(uint32_t kind, void** out) override {
    if (kind == kKindDevice || kind == kKindMassStorage) {
      *out = static_cast<I_KVMassStorageDevice*>(this);
      return 0;
    }
    if (kind == kKindInternal) {
      *out = static_cast<I_KVUsbDeviceInternal*>(this);
      return 0;
    }
    return kE_FAIL;
  }
  KVResult Open() override {
    // The set is read at call time, so a test can block or allow re-opening between passes.
    if (world_->unopenable.count(info_.GetSerialNumber()) != 0) return kResultOpenFailed;
    open_ = true;
    return kResultOk;
  }
  KVResult Close() override {
    open_ = false;
    return kResultOk;
  }
  const I_KVUsbDeviceInfo* GetDeviceInfo() const override { return &info_; }
  // Every call is logged, even a refused one; the folder is ignored.
  int SetLogOption(int logSwitch, const char* folder) override {
    world_->logSwitches.push_back(logSwitch);
    return world_->logRefusals != 0 ? 0 : 1;
  }
  KVResult ReadCommand(const uint8_t*, uint8_t cdbLength, uint8_t*, uint32_t*, uint32_t, uint16_t) override {
    return Command(cdbLength, &world_->reads);
  }
  KVResult WriteCommand(const uint8_t*, uint8_t cdbLength, const uint8_t*, uint32_t*, uint32_t,
                        uint16_t) override {
    return Command(cdbLength, &world_->writes);
  }
  // Fixed values that the manager tests compare against.
  uint32_t GetLastOsError() const override { return 0x1F; }
  uint32_t GetLastSense() const override { return 0x052400; }
  KVResult Reopen() override { return Open(); }

  I_KVMassStorageDevice* GetOwner() override { return this; }
  bool IsOpen() const override { return open_; }
  const char* GetLogName() const override { return ""; }
  void SetLogName(const char*) override {}

 private:
  ~FakeDevice() override { --world_->live; }
  // Checks run in order: a closed device, then a CDB length other than 16. The hook runs before
  // the counter moves, so a command held in the hook is not yet counted.
  KVResult Command(uint8_t cdbLength, std::atomic<int>* counter) {
    if (!open_) return kResultNotOpen;
    if (cdbLength != 16) return kResultInvalidArgument;
    if (world_->commandHook) world_->commandHook();
    ++*counter;
    return kResultOk;
  }

  std::atomic<uint32_t> references_{1};
  C_KVUsbDeviceInfo info_;
  FakeWorld* world_;
  std::atomic<bool> open_{false};
};

// Set and CollectDevices both take the mutex, so a pass sees either the old or the new list whole.
class FakeSource final : public I_KVDeviceSource {
 public:
  bool CollectDevices(const tagKVMassStorageFilter&, std::vector<C_KVUsbDeviceInfo>* records,
                      uint32_t* lastError) override {
    std::lock_guard lock(mutex);
    // A failing source adds no records; a non-zero error is reported alongside the records rather
    // than instead of them.
    if (fails) return false;
    records->insert(records->end(), devices.begin(), devices.end());
    if (error != 0) *lastError = error;
    return true;
  }
  void Set(std::vector<C_KVUsbDeviceInfo> now) {
    std::lock_guard lock(mutex);
    devices = std::move(now);
  }

  std::mutex mutex;
  std::vector<C_KVUsbDeviceInfo> devices;
  bool fails = false;
  uint32_t error = 0;
};

// Hands the test's source to the agent for each pass without giving it away.
class BorrowedSource final : public I_KVDeviceSource {
 public:
  explicit BorrowedSource(I_KVDeviceSource* source) : source_(source) {}
  bool CollectDevices(const tagKVMassStorageFilter& filter, std::vector<C_KVUsbDeviceInfo>* records,
                      uint32_t* lastError) override {
    return source_->CollectDevices(filter, records, lastError);
  }

 private:
  // Not owned: the test's source must outlive the agent.
  I_KVDeviceSource* source_;
};

// The first function is the agent's device factory; the second gives it a source on demand, each a
// wrapper around osSource, so deleting the wrapper leaves the test's source alone.
inline std::unique_ptr<C_KVMassStorageDeviceAgent> MakeAgent(FakeWorld* world, I_KVDeviceSource* osSource) {
  return std::make_unique<C_KVMassStorageDeviceAgent>(
      [world](const C_KVUsbDeviceInfo& info) -> I_KVMassStorageDevice* { return new FakeDevice(info, world); },
      [osSource]() -> std::unique_ptr<I_KVDeviceSource> { return std::make_unique<BorrowedSource>(osSource); });
}

// With identityFlag set, the vendor and product in a record's hardware ID must match these, as the
// identity tests show.
inline tagKVMassStorageFilter IceFilter() {
  tagKVMassStorageFilter filter;
  CopyText(filter.scsiVendor, "DEVERUR");
  CopyText(filter.scsiProduct, "USB-MSDC_DISK_A");
  filter.identityFlag = 1;
  return filter;
}

}  // namespace kvusb::test
