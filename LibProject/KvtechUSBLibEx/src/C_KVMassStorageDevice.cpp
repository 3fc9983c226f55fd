/*
 * Runs SCSI commands on one USB disk through a platform pass-through port. The device is reference
 * counted and deletes itself when the last reference goes. Open picks the node path, or the volume
 * path when there is none, and stores the port as a shared pointer under a mutex. Each command
 * takes its own snapshot of that pointer, so Close can drop the port while a command still
 * finishes on it. Execute checks the arguments, repeats only OS calls the system refused, keeps
 * the last OS error or sense code in atomics, logs the command and reports how much data moved.
 */
#include "kvusb/C_KVMassStorageDevice.h"

#include <algorithm>
#include <string>
#include <utility>

#include "kvusb/I_KVDeviceSource.h"
#include "morvid/platform/scsi_port.h"

namespace kvusb {
namespace {

using morvid::platform::ScsiDirection;
using morvid::platform::ScsiOutcome;
using morvid::platform::ScsiRequest;
using morvid::platform::ScsiVariant;

// Log tags naming the variant the port used, so a log line shows whether the data went through a
// copy or straight from the caller's buffer.
constexpr const char* kBufferedTag = "DoScsiCmdPassThrough";
constexpr const char* kDirectTag = "DoScsiCmdPassThroughDirect";

// Fixed-format sense data: where key, additional sense code and qualifier sit.
constexpr size_t kSenseKeyByte = 2;
// Only the low four bits of byte 2 hold the sense key; the upper bits are flags that must not leak
// into the stored code.
constexpr uint8_t kSenseKeyMask = 0x0F;
constexpr size_t kAscByte = 12;
constexpr size_t kAscqByte = 13;

// Packs key, ASC and ASCQ into one number: key 5, ASC 0x24, ASCQ 0x00 gives 0x05 << 16 | 0x24 << 8
// | 0x00 = 0x052400.
uint32_t SenseCode(const uint8_t (&sense)[morvid::platform::kSenseBytes]) {
  return static_cast<uint32_t>(sense[kSenseKeyByte] & kSenseKeyMask) << 16 |
         static_cast<uint32_t>(sense[kAscByte]) << 8 | sense[kAscqByte];
}

// Keeps the device alive while a command runs on it.
class DeviceHold {
 public:
  // The extra reference keeps a Release made on another thread from deleting the device while
  // Execute still uses its members.
  explicit DeviceHold(I_KVUsbDevice* device) : device_(device) { device_->AddRef(); }
  ~DeviceHold() { device_->Release(); }
  DeviceHold(const DeviceHold&) = delete;
  DeviceHold& operator=(const DeviceHold&) = delete;

 private:
  I_KVUsbDevice* device_;
};

}  // namespace

C_KVMassStorageDevice::C_KVMassStorageDevice(const C_KVUsbDeviceInfo& info) : info_(info), log_(info) {}

C_KVMassStorageDevice::~C_KVMassStorageDevice() { Close(); }

// Returns the new count; a relaxed increment is enough because gaining a reference publishes
// nothing.
uint32_t C_KVMassStorageDevice::AddRef() { return references_.fetch_add(1, std::memory_order_relaxed) + 1; }

uint32_t C_KVMassStorageDevice::Release() {
  // acq_rel makes every earlier write by other holders visible before the delete. After its last
  // Release a caller must not touch the object.
  const uint32_t left = references_.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (left == 0) delete this;
  return left;
}

// On success the interface pointer is written without adding a reference, so the caller keeps
// relying on the reference it already holds.
int32_t C_KVMassStorageDevice::QueryInterface(uint32_t kind, void** out) {
  if (out == nullptr) return kE_FAIL;
  switch (kind) {
    case kKindDevice:
    case kKindMassStorage:
      *out = static_cast<I_KVMassStorageDevice*>(this);
      return 0;
    case kKindInternal:
      *out = static_cast<I_KVUsbDeviceInternal*>(this);
      return 0;
    default:  // includes the serial-port kind, which a disk does not have
      *out = nullptr;
      return kE_FAIL;
  }
}

// Copying the shared pointer under the lock gives the caller a port that stays alive even if Close
// runs right after.
std::shared_ptr<morvid::platform::ScsiPort> C_KVMassStorageDevice::PortSnapshot() const {
  std::lock_guard lock(portMutex_);
  return port_;
}

bool C_KVMassStorageDevice::IsOpen() const { return PortSnapshot() != nullptr; }

// Close comes first, so a second Open replaces the port, and a failed Open leaves the device
// closed rather than on the old port.
KVResult C_KVMassStorageDevice::Open() {
  Close();
  const std::string path = info_.GetNodePath()[0] != '\0' ? info_.GetNodePath() : info_.GetVolumePath();
  uint32_t osError = 0;
  std::unique_ptr<morvid::platform::ScsiPort> opened = OpenDevicePort(path, &osError);
  if (opened == nullptr) return kResultOpenFailed;
  // The port is published only after it opened, so no command ever sees a half-made port.
  std::shared_ptr<morvid::platform::ScsiPort> port(std::move(opened));
  std::lock_guard lock(portMutex_);
  port_ = std::move(port);
  return kResultOk;
}

// The port is moved out under the lock but destroyed outside it, so closing never blocks
// PortSnapshot. Always returns kResultOk, even when the device was not open.
KVResult C_KVMassStorageDevice::Close() {
  std::shared_ptr<morvid::platform::ScsiPort> dropped;
  {
    std::lock_guard lock(portMutex_);
    dropped = std::move(port_);
  }
  // The port closes here, or when the last command still using it returns.
  return kResultOk;
}

int C_KVMassStorageDevice::SetLogOption(int logSwitch, const char* folder) {
  return log_.SetLogOption(logSwitch, folder);
}

KVResult C_KVMassStorageDevice::ReadCommand(const uint8_t* cdb, uint8_t cdbLength, uint8_t* data, uint32_t* length,
                                            uint32_t timeoutSeconds, uint16_t attempts) {
  return Execute(cdb, cdbLength, data, length, false, timeoutSeconds, attempts);
}

KVResult C_KVMassStorageDevice::WriteCommand(const uint8_t* cdb, uint8_t cdbLength, const uint8_t* data,
                                             uint32_t* length, uint32_t timeoutSeconds, uint16_t attempts) {
  // The port only reads the buffer of a data-out command.
  return Execute(cdb, cdbLength, const_cast<uint8_t*>(data), length, true, timeoutSeconds, attempts);
}

KVResult C_KVMassStorageDevice::Execute(const uint8_t* cdb, uint8_t cdbLength, uint8_t* data, uint32_t* length,
                                        bool toDevice, uint32_t timeoutSeconds, uint16_t attempts) {
  DeviceHold hold(this);
  const std::shared_ptr<morvid::platform::ScsiPort> port = PortSnapshot();
  if (port == nullptr) return kResultNotOpen;
  // A null data pointer is accepted only with a zero length, so commands without a data phase need
  // no buffer. A CDB longer than kMaxCdbLength is refused before it reaches the port.
  if (cdb == nullptr || cdbLength > kMaxCdbLength || length == nullptr || (data == nullptr && *length != 0)) {
    return kResultInvalidArgument;
  }

  ScsiRequest request;
  request.cdb = cdb;
  request.cdbLength = cdbLength;
  request.direction = toDevice ? ScsiDirection::kToDevice : ScsiDirection::kFromDevice;
  request.data = data;
  request.dataLength = *length;
  request.timeoutSeconds = timeoutSeconds;
  // Lengths up to kBufferedLimit take the buffered variant, longer ones the direct variant; the
  // log tag follows this choice.
  request.variant = *length <= kBufferedLimit ? ScsiVariant::kBuffered : ScsiVariant::kDirect;

  // Only a refused OS call is repeated; an answer from the disk, good or
  // not, ends the loop. A command is always sent at least once.
  const uint32_t allowed = std::max<uint32_t>(attempts, 1);
  uint32_t made = 0;
  ScsiOutcome outcome;
  do {
    outcome = port->Execute(request);
    ++made;
  } while (!outcome.osCallSucceeded && made < allowed);

  KVResult result = kResultOk;
  // Only a failure writes lastOsError_ or lastSense_; a later successful command leaves them as
  // they were, so the getters report the most recent failure.
  if (!outcome.osCallSucceeded) {
    lastOsError_.store(outcome.osError, std::memory_order_relaxed);
    result = kResultOsFailure;
  } else if (outcome.scsiStatus != 0) {
    lastSense_.store(SenseCode(outcome.sense), std::memory_order_relaxed);
    result = kResultCheckCondition;
  }

  // On success the first call is not a retry: success on the third call logs 2. When all 3 calls
  // were refused, 3 is logged.
  const uint32_t retries = outcome.osCallSucceeded ? made - 1 : made;
  log_.LogCommand(request.variant == ScsiVariant::kBuffered ? kBufferedTag : kDirectTag, cdb, cdbLength,
                  toDevice ? kDirectionOut : kDirectionIn, result, timeoutSeconds, retries, GetLastOsError(),
                  GetLastSense());

  // The length is written back only on success and never exceeds what was asked, even if the port
  // reports more; after a failure it keeps the caller's value.
  if (result == kResultOk) *length = std::min(outcome.transferred, request.dataLength);
  return result;
}

}  // namespace kvusb
