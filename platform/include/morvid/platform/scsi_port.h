// One SCSI pass-through port: an opened disk to which single command blocks
// with an optional data phase are sent. The channel above
// (C_KVMassStorageDevice) owns attempts, result codes, stored error and sense
// codes and logging; a port only performs one OS request per Execute call and
// reports what the OS said, unconverted.
//
// Backends, chosen by the build:
//   windows/scsi_port_windows.cpp  DeviceIoControl, SCSI_PASS_THROUGH (buffered)
//                                  or SCSI_PASS_THROUGH_DIRECT
//   linux/scsi_port_linux.cpp      ioctl(SG_IO) on the sg node opened O_RDWR
// Other ports (the simulated ICE, test fakes) implement the same interface and
// are opened by the USB library's device source that owns their paths.
//
// Threading: Execute may be called from two threads at once on one port (a
// stop sent while another thread polls); each call uses only its own request
// memory. Open/close are not concurrent with Execute on the same port.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

namespace morvid::platform {

enum class ScsiDirection : uint8_t {
  kToDevice = 0,  // data out (write)
  kFromDevice = 1 // data in (read); also used for commands without data
};

// Which OS request shape to use; only the Windows backend distinguishes.
enum class ScsiVariant : uint8_t { kBuffered, kDirect };

struct ScsiRequest {
  const uint8_t* cdb = nullptr;
  uint8_t cdbLength = 0;          // at most 16
  ScsiDirection direction = ScsiDirection::kFromDevice;
  uint8_t* data = nullptr;        // caller's buffer (in or out)
  uint32_t dataLength = 0;        // bytes to send, or room to receive
  uint32_t timeoutSeconds = 0;
  ScsiVariant variant = ScsiVariant::kBuffered;
};

constexpr uint32_t kSenseBytes = 24;

struct ScsiOutcome {
  bool osCallSucceeded = false;   // the OS accepted and completed the request
  uint32_t osError = 0;           // when !osCallSucceeded: the OS error code
  uint8_t scsiStatus = 0;         // valid only when osCallSucceeded
  uint8_t sense[kSenseBytes] = {};
  uint8_t senseLength = 0;
  uint32_t transferred = 0;       // data bytes moved, either way (reads: bytes received)
};

class ScsiPort {
 public:
  virtual ~ScsiPort() = default;
  // One OS request. Never throws.
  virtual ScsiOutcome Execute(const ScsiRequest& request) = 0;
};

// The OS backend: opens the disk at `path` for reading and writing (shared
// read/write, must exist). On failure returns null and stores the OS error in
// *osError. Which devices a path may name, and who opens the others (the
// simulated ICE, test fakes), is the USB library's device sources' business.
std::unique_ptr<ScsiPort> OpenOsScsiPort(const std::string& path, uint32_t* osError);

}  // namespace morvid::platform
