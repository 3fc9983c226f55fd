/*
 * Holds the opened mass-storage devices found by the last enumeration and hands them out by index.
 * Enumerate marks every context absent, lets TakeRecord re-mark or add devices matched by serial
 * number, then drops those not seen, so indices can shift between enumerations. Each context owns
 * one device reference, released on removal, and GetDevice adds one for the caller. Every public
 * method takes one process-wide recursive lock shared by all agents, and they call each other
 * while holding it.
 */
#include "kvusb/C_KVUsbDeviceAgent.h"

#include <cctype>
#include <cstring>

#include "kvusb/KVDeviceIdentity.h"

namespace kvusb {
namespace {

// The process-wide lock object behind C_KVUsbDeviceAgentThreadLock; exists
// for the whole life of the library.
class C_CriticalSectionLock {
 public:
  void Enter() { mutex_.lock(); }
  void Leave() { mutex_.unlock(); }

 private:
  // Recursive because locked methods call other locked methods on the same thread, e.g.
  // FindDeviceByName through GetDeviceInfo through GetDeviceCount.
  std::recursive_mutex mutex_;
};

C_CriticalSectionLock g_agentLock;

bool EqualsIgnoringCase(const char* a, const char* b) {
  // Null on either side never matches, not even two nulls; the unsigned char casts keep tolower
  // defined for bytes above 127.
  if (a == nullptr || b == nullptr) return false;
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
  }
  return *a == *b;
}

const char* SerialOf(I_KVMassStorageDevice* device) {
  const I_KVUsbDeviceInfo* info = device->GetDeviceInfo();
  return info != nullptr ? info->GetSerialNumber() : "";
}

bool IsOpen(I_KVMassStorageDevice* device) {
  void* face = nullptr;
  if (device->QueryInterface(kKindInternal, &face) != 0 || face == nullptr) return false;
  return static_cast<I_KVUsbDeviceInternal*>(face)->IsOpen();
}

bool DevicePassesIdentity(I_KVMassStorageDevice* device, const tagKVMassStorageFilter& filter) {
  const I_KVUsbDeviceInfo* info = device->GetDeviceInfo();
  return info != nullptr && PassesIdentityCheck(info->GetHardwareId(), filter);
}

}  // namespace

C_KVUsbDeviceAgentThreadLock::C_KVUsbDeviceAgentThreadLock() { g_agentLock.Enter(); }
C_KVUsbDeviceAgentThreadLock::~C_KVUsbDeviceAgentThreadLock() { g_agentLock.Leave(); }

C_KVUsbDeviceAgent::~C_KVUsbDeviceAgent() {
  C_KVUsbDeviceAgentThreadLock lock;
  ReleaseAllContexts();
}

KVResult C_KVUsbDeviceAgent::Enumerate(const tagKVMassStorageFilter& filter) {
  C_KVUsbDeviceAgentThreadLock lock;
  // A changed filter discards every context, so the list is rebuilt only from devices passing the
  // new filter.
  if (haveFilter_ && !(filter == lastFilter_)) ReleaseAllContexts();

  std::unique_ptr<C_KVUsbDeviceEnumerator> enumerator = CreateEnumerator(filter.deviceKind);
  // Neither a missing enumerator nor a failed start updates lastFilter_; a failed start also
  // empties the list.
  if (!enumerator) return kResultNoEnumerator;
  if (!enumerator->Start(filter)) {
    ReleaseAllContexts();
    return kResultNoMassStorage;
  }

  // Cleared here and set by TakeRecord for each record that still matches; RemoveAbsentContexts
  // then drops the rest.
  for (auto& context : contexts_) context->present = 0;
  C_KVUsbDeviceInfo record;
  while (enumerator->Next(&record)) TakeRecord(record, filter);

  enumerator->CloseList();
  // Read before reset destroys the enumerator, and returned even when devices were found.
  const uint32_t lastError = enumerator->GetLastError();
  enumerator.reset();
  RemoveAbsentContexts();

  lastFilter_ = filter;
  haveFilter_ = true;
  return lastError;
}

void C_KVUsbDeviceAgent::TakeRecord(const C_KVUsbDeviceInfo& record, const tagKVMassStorageFilter& filter) {
  I_KVMassStorageDevice* device = CreateDevice(record);
  if (device == nullptr) return;

  // For a known serial the fresh object only serves the lookup and is released; the held one stays
  // if it is already open, or opens now and passes the identity check, and is otherwise removed
  // later.
  const int found = FindContextFromEnd(SerialOf(device));
  if (found >= 0) {
    tagKVUsbDeviceContext& context = *contexts_[static_cast<std::size_t>(found)];
    if (IsOpen(context.device)) {
      context.present = 1;
    } else if (context.device->Open() == kResultOk && DevicePassesIdentity(context.device, filter)) {
      context.present = 1;
    }
    device->Release();
    return;
  }

  if (device->Open() != kResultOk) {
    device->Release();
    return;
  }
  // Applied before the identity check, using the agent's last accepted switch and folder.
  device->SetLogOption(logSwitch_, logFolder_.c_str());
  if (!DevicePassesIdentity(device, filter)) {
    device->Release();
    return;
  }
  auto context = std::make_unique<tagKVUsbDeviceContext>();
  context->device = device;
  context->present = 1;
  contexts_.push_back(std::move(context));
}

int C_KVUsbDeviceAgent::FindContextFromEnd(const char* serial) const {
  // Searches from the end, so with duplicate serials the newest context wins; -1 means none.
  for (int i = static_cast<int>(contexts_.size()) - 1; i >= 0; --i) {
    if (EqualsIgnoringCase(SerialOf(contexts_[static_cast<std::size_t>(i)]->device), serial)) return i;
  }
  return -1;
}

int C_KVUsbDeviceAgent::GetDeviceCount() {
  C_KVUsbDeviceAgentThreadLock lock;
  return static_cast<int>(contexts_.size());
}

const I_KVUsbDeviceInfo* C_KVUsbDeviceAgent::GetDeviceInfo(int index) {
  C_KVUsbDeviceAgentThreadLock lock;
  if (index < 0 || index >= GetDeviceCount()) return nullptr;
  return contexts_[static_cast<std::size_t>(index)]->device->GetDeviceInfo();
}

int C_KVUsbDeviceAgent::FindDeviceByName(const char* name) {
  C_KVUsbDeviceAgentThreadLock lock;
  const int count = GetDeviceCount();
  for (int i = 0; i < count; ++i) {
    const I_KVUsbDeviceInfo* info = GetDeviceInfo(i);
    if (info != nullptr && EqualsIgnoringCase(info->GetSerialNumber(), name)) return i;
  }
  return -1;
}

KVResult C_KVUsbDeviceAgent::GetDevice(int index, bool open, I_KVMassStorageDevice** device) {
  C_KVUsbDeviceAgentThreadLock lock;
  // On failure nothing is written to *device and no reference is taken; on success the caller owns
  // one reference.
  if (device == nullptr || index < 0 || index >= GetDeviceCount()) return kResultInvalidArgument;
  I_KVMassStorageDevice* found = contexts_[static_cast<std::size_t>(index)]->device;
  if (open) {
    const KVResult opened = found->Open();
    if (opened != kResultOk) return opened;
  }
  found->AddRef();
  *device = found;
  return kResultOk;
}

KVResult C_KVUsbDeviceAgent::SetLogOption(int logSwitch, const char* folder) {
  C_KVUsbDeviceAgentThreadLock lock;
  // A null folder falls back to C:\. The folder is kept even if a device refuses, but logSwitch_
  // changes only when all accept, and devices already switched keep their new setting.
  logFolder_ = folder != nullptr ? folder : "C:\\";
  bool refused = false;
  for (auto& context : contexts_) {
    if (context->device->SetLogOption(logSwitch, logFolder_.c_str()) == 0) refused = true;
  }
  if (refused) return kResultLogRefused;
  logSwitch_ = logSwitch;
  return kResultOk;
}

void C_KVUsbDeviceAgent::ReleaseAllContexts() {
  C_KVUsbDeviceAgentThreadLock lock;
  for (auto& context : contexts_) context->device->Release();
  contexts_.clear();
}

void C_KVUsbDeviceAgent::RemoveAbsentContexts() {
  C_KVUsbDeviceAgentThreadLock lock;
  // Walks backward so erasing index i does not shift entries not yet visited; an empty list skips
  // the loop.
  for (std::size_t i = contexts_.size(); i-- > 0;) {
    if (contexts_[i]->present != 0) continue;
    contexts_[i]->device->Release();
    contexts_.erase(contexts_.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

}  // namespace kvusb
