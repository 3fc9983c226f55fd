// SCSI pass-through on Windows: the disk volume ("\\.\E:") opened for reading
// and writing, one DeviceIoControl per command. Transfers up to 16384 bytes
// go through the buffered request's own data area; larger ones (or a caller
// asking for it) use the direct request, which hands the caller's buffer to
// the OS in place. Each request lives on the calling thread's stack.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "morvid/platform/scsi_port.h"
#include "scsi_pass_through_records.h"
#include "scsi_port_windows_hook.h"

namespace morvid::platform {
namespace {

using win::BufferedScsiRequest;
using win::DirectScsiRequest;

std::atomic<DeviceIoControlHook> g_ioctlHook{nullptr};

bool CallDeviceIoControl(HANDLE device, DWORD code, void* buffer, DWORD inSize, DWORD outSize, uint32_t* error) {
  DWORD returned = 0;
  BOOL ok;
  if (DeviceIoControlHook hook = g_ioctlHook.load(std::memory_order_acquire)) {
    ok = hook(device, code, buffer, inSize, buffer, outSize, &returned);
  } else {
    ok = DeviceIoControl(device, code, buffer, inSize, buffer, outSize, &returned, nullptr);
  }
  if (ok) return true;
  const DWORD last = GetLastError();
  *error = last != 0 ? last : ERROR_GEN_FAILURE;
  return false;
}

// Fields common to both records.
template <typename Header>
void FillHeader(Header& header, const ScsiRequest& request) {
  header.length = static_cast<uint16_t>(sizeof(Header));
  header.cdbLength = request.cdbLength;
  header.senseInfoLength = win::kRequestedSenseBytes;
  header.dataIn = request.direction == ScsiDirection::kFromDevice ? win::kDataIn : win::kDataOut;
  header.dataTransferLength = request.dataLength;
  header.timeOutValue = request.timeoutSeconds;
  std::memcpy(header.cdb, request.cdb, std::min<size_t>(request.cdbLength, win::kCdbBytes));
}

// What the OS reported in the completed record.
template <typename Header>
void TakeCompletion(ScsiOutcome& outcome, const Header& header, const uint8_t* sense, const ScsiRequest& request) {
  outcome.osCallSucceeded = true;
  outcome.scsiStatus = header.scsiStatus;
  std::memcpy(outcome.sense, sense, kSenseBytes);
  outcome.senseLength = static_cast<uint8_t>(std::min<uint32_t>(header.senseInfoLength, kSenseBytes));
  outcome.transferred = std::min(header.dataTransferLength, request.dataLength);
}

class WindowsScsiPort final : public ScsiPort {
 public:
  explicit WindowsScsiPort(HANDLE handle) : handle_(handle) {}
  ~WindowsScsiPort() override { CloseHandle(handle_); }
  WindowsScsiPort(const WindowsScsiPort&) = delete;
  WindowsScsiPort& operator=(const WindowsScsiPort&) = delete;

  ScsiOutcome Execute(const ScsiRequest& request) override {
    if (request.variant == ScsiVariant::kBuffered && request.dataLength <= win::kBufferedDataBytes) {
      return ExecuteBuffered(request);
    }
    return ExecuteDirect(request);
  }

 private:
  ScsiOutcome ExecuteBuffered(const ScsiRequest& request) {
    ScsiOutcome outcome;
    BufferedScsiRequest buffer;
    // The data area is sent only as far as a write fills it and is read back
    // only as far as the OS reports; the rest needs no clearing.
    std::memset(&buffer, 0, offsetof(BufferedScsiRequest, data));
    FillHeader(buffer.header, request);
    buffer.header.dataBufferOffset = offsetof(BufferedScsiRequest, data);
    buffer.header.senseInfoOffset = offsetof(BufferedScsiRequest, sense);

    const bool toDevice = request.direction == ScsiDirection::kToDevice;
    if (toDevice && request.dataLength != 0) std::memcpy(buffer.data, request.data, request.dataLength);
    const DWORD withData = static_cast<DWORD>(offsetof(BufferedScsiRequest, data) + request.dataLength);
    const DWORD inSize = toDevice ? withData : static_cast<DWORD>(sizeof(win::ScsiPassThrough));

    if (!CallDeviceIoControl(handle_, win::kIoctlScsiPassThrough, &buffer, inSize, withData, &outcome.osError)) {
      return outcome;
    }
    TakeCompletion(outcome, buffer.header, buffer.sense, request);
    if (!toDevice && outcome.transferred != 0) std::memcpy(request.data, buffer.data, outcome.transferred);
    return outcome;
  }

  ScsiOutcome ExecuteDirect(const ScsiRequest& request) {
    ScsiOutcome outcome;
    DirectScsiRequest buffer;
    std::memset(&buffer, 0, sizeof buffer);
    FillHeader(buffer.header, request);
    buffer.header.pathId = win::kAnyAddress;
    buffer.header.targetId = win::kAnyAddress;
    buffer.header.lun = win::kAnyAddress;
    buffer.header.dataBuffer = request.data;
    buffer.header.senseInfoOffset = offsetof(DirectScsiRequest, sense);

    constexpr DWORD kSize = sizeof(DirectScsiRequest);
    if (!CallDeviceIoControl(handle_, win::kIoctlScsiPassThroughDirect, &buffer, kSize, kSize, &outcome.osError)) {
      return outcome;
    }
    TakeCompletion(outcome, buffer.header, buffer.sense, request);
    return outcome;
  }

  HANDLE handle_;
};

}  // namespace

DeviceIoControlHook SetDeviceIoControlHookForTest(DeviceIoControlHook hook) {
  return g_ioctlHook.exchange(hook, std::memory_order_acq_rel);
}

std::unique_ptr<ScsiPort> OpenOsScsiPort(const std::string& path, uint32_t* osError) {
  HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    if (osError != nullptr) *osError = GetLastError();
    return nullptr;
  }
  return std::make_unique<WindowsScsiPort>(handle);
}

}  // namespace morvid::platform
