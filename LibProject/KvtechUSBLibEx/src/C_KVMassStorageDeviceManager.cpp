/*
 * Implements the device manager over an agent made lazily from a factory. It keeps a fixed array
 * of slots, each holding one counted device reference, and a selected index. The process-wide
 * module lock serializes the calls that touch the agent or the identity and is taken before the
 * agent thread lock. slotMutex_ guards the slots and the selection together. Commands take a
 * reference under the slot lock only, run with no lock held and release it afterwards, so
 * ReleaseIndex or Enumerate can clear slots while a command finishes on its own reference.
 */
#include "kvusb/C_KVMassStorageDeviceManager.h"

#include <cstring>
#include <utility>

#include "kvusb/C_KVMassStorageDeviceAgent.h"
#include "kvusb/KVDeviceIdentity.h"
#include "kvusb/KVDeviceManagerFactory.h"

namespace kvusb {
namespace {

// The manager module's process-wide lock; taken before the agent lock.
std::mutex& ManagerLock() {
  // Built on first call and then shared by every manager in the process.
  static std::mutex lock;
  return lock;
}

// Also rejects -1, the "not found" result of the serial search, so a failed lookup turns into a 0
// or nullptr return.
bool InSlotRange(int index) { return index >= 0 && index < C_KVMassStorageDeviceManager::kSlotCount; }

}  // namespace

C_KVMassStorageDeviceManager::C_KVMassStorageDeviceManager()
    : C_KVMassStorageDeviceManager([] { return std::make_unique<C_KVMassStorageDeviceAgent>(); }) {}

C_KVMassStorageDeviceManager::C_KVMassStorageDeviceManager(KVAgentFactory agentFactory)
    : agentFactory_(std::move(agentFactory)) {
  // The destructor takes the module lock. Building the lock before any
  // manager is complete makes it outlive every manager held by a static
  // object (such as the driver's ICE link), whatever the order of unload.
  (void)ManagerLock();
}

// Slots are swapped out under the slot lock and released outside it. The agent goes last, after
// every device reference it made has been dropped.
C_KVMassStorageDeviceManager::~C_KVMassStorageDeviceManager() {
  std::lock_guard lock(ManagerLock());
  std::array<I_KVMassStorageDevice*, kSlotCount> held{};
  {
    std::lock_guard slots(slotMutex_);
    held.swap(slots_);
  }
  for (I_KVMassStorageDevice* device : held) {
    if (device != nullptr) device->Release();
  }
  agent_.reset();
}

// A null text counts as empty. CopyText keeps at most 32 characters of each. The identity flag is
// not set here; BuildFilter derives it from the texts.
int C_KVMassStorageDeviceManager::SetScsiIdentity(const char* vendor, const char* product) {
  std::lock_guard lock(ManagerLock());
  CopyText(identity_.scsiVendor, vendor != nullptr ? vendor : "");
  CopyText(identity_.scsiProduct, product != nullptr ? product : "");
  return 1;
}

// Sets the triple flag to 1; SetScsiIdentity leaves the flag as it is.
int C_KVMassStorageDeviceManager::SetUsbIdentity(uint16_t vendor, uint16_t product, uint16_t revision) {
  std::lock_guard lock(ManagerLock());
  identity_.usbVendor = vendor;
  identity_.usbProduct = product;
  identity_.usbRevision = revision;
  identity_.usbTripleFlag = 1;
  return 1;
}

// The agent is made on first need. A factory that returns null makes this false now and tries
// again on the next call.
bool C_KVMassStorageDeviceManager::EnsureAgent() {
  if (!agent_ && agentFactory_) agent_ = agentFactory_();
  return agent_ != nullptr;
}

tagKVMassStorageFilter C_KVMassStorageDeviceManager::BuildFilter() const {
  tagKVMassStorageFilter filter = identity_;
  filter.deviceKind = kDeviceKindMassStorage;
  // The identity is checked only when both texts are non-empty. A vendor with an empty product
  // gives flag 0, and the vendor is then not matched.
  filter.identityFlag = (identity_.scsiVendor[0] != '\0' && identity_.scsiProduct[0] != '\0') ? 1 : 0;
  return filter;
}

KVResult C_KVMassStorageDeviceManager::Enumerate() {
  std::lock_guard lock(ManagerLock());
  if (!EnsureAgent()) return kResultNoAgent;

  // The slots stay usable while the agent searches; they are replaced at once
  // afterwards. Every old device that is not put back is released.
  std::array<I_KVMassStorageDevice*, kSlotCount> old{};
  {
    std::lock_guard slots(slotMutex_);
    old = slots_;
  }
  // The agent searches with no slot lock held, so commands on the old slots can go on meanwhile.
  const KVResult result = agent_->Enumerate(BuildFilter());
  const bool succeeded = result == kResultOk || result == kResultConfigFlags;

  std::array<I_KVMassStorageDevice*, kSlotCount> fresh{};
  // When the search fails, no device is carried over: every slot empties and the selection becomes
  // -1.
  const int oldSelected = selected_.load();
  int newSelected = -1;
  if (succeeded) {
    // Each old device is placed at the index its serial has in the new list. For example, a device
    // in slot 2 that is now found at index 0 moves to slot 0, and a selection of 2 becomes 0. A
    // device whose serial is gone, maps beyond kSlotCount or lands on a slot already taken stays
    // in old and is released.
    for (int i = 0; i < kSlotCount; ++i) {
      I_KVMassStorageDevice* device = old[static_cast<std::size_t>(i)];
      if (device == nullptr) continue;
      const I_KVUsbDeviceInfo* info = device->GetDeviceInfo();
      const int j = info != nullptr ? agent_->FindDeviceByName(info->GetSerialNumber()) : -1;
      if (!InSlotRange(j) || fresh[static_cast<std::size_t>(j)] != nullptr) continue;
      fresh[static_cast<std::size_t>(j)] = device;
      old[static_cast<std::size_t>(i)] = nullptr;
      if (oldSelected == i) newSelected = j;
    }
  }
  {
    // Slots and selection change in one step under the slot lock, which AcquireSelected relies on.
    std::lock_guard slots(slotMutex_);
    slots_ = fresh;
    selected_.store(newSelected);
  }
  // Released outside the lock; a command still holding its own reference keeps the device alive
  // until it returns.
  for (I_KVMassStorageDevice* device : old) {
    if (device != nullptr) device->Release();
  }
  return result;
}

int C_KVMassStorageDeviceManager::GetDeviceCount() {
  std::lock_guard lock(ManagerLock());
  return agent_ ? agent_->GetDeviceCount() : 0;
}

std::string C_KVMassStorageDeviceManager::GetDeviceSerial(int index) {
  std::lock_guard lock(ManagerLock());
  if (!agent_) return {};
  // The agent thread lock is taken after the module lock, in the order the manager keeps
  // everywhere.
  C_KVUsbDeviceAgentThreadLock agentLock;
  const I_KVUsbDeviceInfo* info = agent_->GetDeviceInfo(index);
  return info != nullptr ? std::string(info->GetSerialNumber()) : std::string();
}

// The caller holds the module lock. Returns the first exact, case-sensitive match, or -1 for a
// null serial, no agent or no match.
int C_KVMassStorageDeviceManager::FindIndexBySerialLocked(const char* serial) {
  if (!agent_ || serial == nullptr) return -1;
  C_KVUsbDeviceAgentThreadLock agentLock;
  const int count = agent_->GetDeviceCount();
  for (int i = 0; i < count; ++i) {
    const I_KVUsbDeviceInfo* info = agent_->GetDeviceInfo(i);
    if (info != nullptr && std::strcmp(info->GetSerialNumber(), serial) == 0) return i;
  }
  return -1;
}

int C_KVMassStorageDeviceManager::FindIndexBySerial(const char* serial) {
  std::lock_guard lock(ManagerLock());
  return FindIndexBySerialLocked(serial);
}

// An existing device in the slot is reused; only an empty slot asks the agent to open a device.
// Holding the module lock keeps Enumerate and ReleaseIndex from running between the emptiness
// check and the fill.
int C_KVMassStorageDeviceManager::SelectBySerial(const char* serial) {
  std::lock_guard lock(ManagerLock());
  const int index = FindIndexBySerialLocked(serial);
  if (!InSlotRange(index)) return 0;
  bool empty;
  {
    std::lock_guard slots(slotMutex_);
    empty = slots_[static_cast<std::size_t>(index)] == nullptr;
  }
  if (empty) {
    I_KVMassStorageDevice* device = nullptr;
    if (agent_->GetDevice(index, true, &device) != kResultOk || device == nullptr) return 0;
    std::lock_guard slots(slotMutex_);
    slots_[static_cast<std::size_t>(index)] = device;
  }
  std::lock_guard slots(slotMutex_);
  // The selection is stored under the slot lock so AcquireSelected sees it paired with the filled
  // slot.
  selected_.store(index);
  return 1;
}

int C_KVMassStorageDeviceManager::ReleaseIndex(int index) {
  std::lock_guard lock(ManagerLock());
  return ReleaseIndexLocked(index);
}

// Emptying the slot and clearing a selection that pointed at it happen under one lock. Close and
// Release run outside it, and an empty slot in range still returns 1.
int C_KVMassStorageDeviceManager::ReleaseIndexLocked(int index) {
  if (!InSlotRange(index)) return 0;
  I_KVMassStorageDevice* device = nullptr;
  {
    std::lock_guard slots(slotMutex_);
    std::swap(device, slots_[static_cast<std::size_t>(index)]);
    int expected = index;
    selected_.compare_exchange_strong(expected, -1);
  }
  if (device != nullptr) {
    device->Close();
    device->Release();
  }
  return 1;
}

int C_KVMassStorageDeviceManager::ReleaseBySerial(const char* serial) {
  std::lock_guard lock(ManagerLock());
  return ReleaseIndexLocked(FindIndexBySerialLocked(serial));
}

// Returns a device with an added reference that the caller must Release. Only the slot lock is
// taken, so commands by index never wait on the module lock.
I_KVMassStorageDevice* C_KVMassStorageDeviceManager::AcquireSlot(int index) {
  if (!InSlotRange(index)) return nullptr;
  std::lock_guard slots(slotMutex_);
  I_KVMassStorageDevice* device = slots_[static_cast<std::size_t>(index)];
  if (device != nullptr) device->AddRef();
  return device;
}

I_KVMassStorageDevice* C_KVMassStorageDeviceManager::AcquireSelected() {
  // The selection is read under the slot lock, which Enumerate holds while it
  // moves devices and the selection together: a command never pairs an old
  // index with a new slot set.
  std::lock_guard slots(slotMutex_);
  const int index = selected_.load();
  if (!InSlotRange(index)) return nullptr;
  I_KVMassStorageDevice* device = slots_[static_cast<std::size_t>(index)];
  if (device != nullptr) device->AddRef();
  return device;
}

// The module lock covers only the search; the reference itself is added under the slot lock in
// AcquireSlot.
I_KVMassStorageDevice* C_KVMassStorageDeviceManager::AcquireBySerial(const char* serial) {
  std::lock_guard lock(ManagerLock());
  return AcquireSlot(FindIndexBySerialLocked(serial));
}

KVResult C_KVMassStorageDeviceManager::RunCommand(I_KVMassStorageDevice* device, const uint8_t* cdb,
                                                  int direction, uint8_t* buffer, uint32_t length,
                                                  uint32_t timeoutSeconds, uint16_t attempts) {
  // ICE commands always send a 16-byte command block.
  constexpr uint8_t kIceCdbLength = 16;
  void* face = nullptr;
  // The face pointer gets no reference of its own; the reference taken by the Acquire call keeps
  // the device alive.
  if (device->QueryInterface(kKindMassStorage, &face) != 0 || face == nullptr) return kResultNoMassStorage;
  auto* storage = static_cast<I_KVMassStorageDevice*>(face);
  // Starts at the asked length; the device lowers it to what actually moved, but only on success.
  uint32_t transferred = length;
  const KVResult result =
      direction == kDirectionOut
          ? storage->WriteCommand(cdb, kIceCdbLength, buffer, &transferred, timeoutSeconds, attempts)
          : storage->ReadCommand(cdb, kIceCdbLength, buffer, &transferred, timeoutSeconds, attempts);
  // Every ICE command moves exactly the data it names: an answer that
  // arrived short would leave the end of the caller's buffer stale and pass
  // it off as the ICE's, and data sent short reaches the ICE without its end.
  if (result == kResultOk && transferred < length) return kResultShortTransfer;
  return result;
}

KVResult C_KVMassStorageDeviceManager::RunAndRelease(I_KVMassStorageDevice* device, const uint8_t* cdb,
                                                     int direction, uint8_t* buffer, uint32_t length,
                                                     uint32_t timeoutSeconds, uint16_t attempts) {
  // Null here means no selection, an empty or out-of-range slot, or no serial match.
  if (device == nullptr) return kResultNoSuchDevice;
  const KVResult result = RunCommand(device, cdb, direction, buffer, length, timeoutSeconds, attempts);
  device->Release();
  return result;
}

KVResult C_KVMassStorageDeviceManager::ExecuteCommand(const uint8_t* cdb, int direction, uint8_t* buffer,
                                                      uint32_t length, uint32_t timeoutSeconds,
                                                      uint16_t attempts) {
  return RunAndRelease(AcquireSelected(), cdb, direction, buffer, length, timeoutSeconds, attempts);
}

KVResult C_KVMassStorageDeviceManager::ExecuteCommandByIndex(int index, const uint8_t* cdb, int direction,
                                                             uint8_t* buffer, uint32_t length,
                                                             uint32_t timeoutSeconds, uint16_t attempts) {
  return RunAndRelease(AcquireSlot(index), cdb, direction, buffer, length, timeoutSeconds, attempts);
}

KVResult C_KVMassStorageDeviceManager::ExecuteCommandBySerial(const char* serial, const uint8_t* cdb,
                                                              int direction, uint8_t* buffer, uint32_t length,
                                                              uint32_t timeoutSeconds, uint16_t attempts) {
  return RunAndRelease(AcquireBySerial(serial), cdb, direction, buffer, length, timeoutSeconds, attempts);
}

namespace {

// Gives 0 when there is no device, so "no device" reads the same as "no error recorded".
template <typename Getter>
uint32_t ReadAndRelease(I_KVMassStorageDevice* device, Getter getter) {
  if (device == nullptr) return 0;
  const uint32_t value = getter(device);
  device->Release();
  return value;
}

uint32_t OsErrorOf(I_KVMassStorageDevice* device) { return device->GetLastOsError(); }
uint32_t SenseOf(I_KVMassStorageDevice* device) { return device->GetLastSense(); }

}  // namespace

// Reads through the selected device under a counted reference, so a parallel ReleaseIndex cannot
// free it mid-read.
uint32_t C_KVMassStorageDeviceManager::GetLastOsError() {
  return ReadAndRelease(AcquireSelected(), OsErrorOf);
}
uint32_t C_KVMassStorageDeviceManager::GetLastOsErrorByIndex(int index) {
  return ReadAndRelease(AcquireSlot(index), OsErrorOf);
}
uint32_t C_KVMassStorageDeviceManager::GetLastOsErrorBySerial(const char* serial) {
  return ReadAndRelease(AcquireBySerial(serial), OsErrorOf);
}
uint32_t C_KVMassStorageDeviceManager::GetLastSense() { return ReadAndRelease(AcquireSelected(), SenseOf); }
uint32_t C_KVMassStorageDeviceManager::GetLastSenseByIndex(int index) {
  return ReadAndRelease(AcquireSlot(index), SenseOf);
}
uint32_t C_KVMassStorageDeviceManager::GetLastSenseBySerial(const char* serial) {
  return ReadAndRelease(AcquireBySerial(serial), SenseOf);
}

std::unique_ptr<I_KVMassStorageDeviceManager> CreateMassStorageDeviceManager() {
  return std::make_unique<C_KVMassStorageDeviceManager>();
}

}  // namespace kvusb
