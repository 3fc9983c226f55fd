// SCSI pass-through on Linux: the sg node ("/dev/sgN") opened O_RDWR, one
// ioctl(SG_IO) per command. Vendor opcodes pass on an sg node opened for
// writing; block nodes would filter them.
//
// Outcome mapping (the port reports what the OS said; the channel converts):
//   ioctl fails                          -> OS failure, errno
//   host_status != 0 (transport lost the command: no connection, reset,
//   time-out in the adapter)             -> OS failure, ETIMEDOUT for a
//                                           time-out, otherwise EIO
//   driver_status other than OK / "sense
//   available" (driver time-out, error) -> OS failure, likewise
//   otherwise                            -> completed; the SCSI status byte,
//                                           sense from sb_len_wr, moved bytes
//                                           dxfer_len - resid
// Adapter and driver errors are reported as OS failures rather than a SCSI
// status because the device never answered: the channel retries OS failures,
// which is what a transient USB transport fault needs, and it is what the
// Windows backend sees for the same faults (DeviceIoControl fails).
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>

#include "morvid/platform/scsi_port.h"
#include "scsi_port_linux_hook.h"

namespace morvid::platform {
namespace {

// Host (adapter) status values of the SCSI mid-layer that matter here.
constexpr unsigned kHostTimeOut = 0x03;  // DID_TIME_OUT
// Driver status: low nibble is the driver's verdict, high nibble suggestions.
constexpr unsigned kDriverStatusMask = 0x0F;
constexpr unsigned kDriverTimeout = 0x06;  // DRIVER_TIMEOUT
constexpr unsigned kDriverSense = 0x08;    // DRIVER_SENSE: sense data returned
constexpr unsigned kMillisecondsPerSecond = 1000;

std::atomic<SgIoctlHook> g_ioctlHook{nullptr};

int CallSgIo(int fd, sg_io_hdr_t* header) {
  if (SgIoctlHook hook = g_ioctlHook.load(std::memory_order_acquire)) return hook(fd, header);
  return ioctl(fd, SG_IO, header);
}

unsigned TimeoutMilliseconds(uint32_t seconds) {
  const uint64_t ms = static_cast<uint64_t>(seconds) * kMillisecondsPerSecond;
  return static_cast<unsigned>(std::min<uint64_t>(ms, UINT_MAX));
}

int DataDirection(const ScsiRequest& request) {
  if (request.dataLength == 0) return SG_DXFER_NONE;
  return request.direction == ScsiDirection::kToDevice ? SG_DXFER_TO_DEV : SG_DXFER_FROM_DEV;
}

uint32_t ErrnoOr(uint32_t fallback) {
  return errno != 0 ? static_cast<uint32_t>(errno) : fallback;
}

class LinuxScsiPort final : public ScsiPort {
 public:
  explicit LinuxScsiPort(int fd) : fd_(fd) {}
  ~LinuxScsiPort() override { close(fd_); }
  LinuxScsiPort(const LinuxScsiPort&) = delete;
  LinuxScsiPort& operator=(const LinuxScsiPort&) = delete;

  ScsiOutcome Execute(const ScsiRequest& request) override {
    ScsiOutcome outcome;
    sg_io_hdr_t header;
    std::memset(&header, 0, sizeof header);
    header.interface_id = 'S';
    header.dxfer_direction = DataDirection(request);
    header.cmd_len = request.cdbLength;
    header.cmdp = const_cast<unsigned char*>(request.cdb);
    header.mx_sb_len = static_cast<unsigned char>(kSenseBytes);
    header.sbp = outcome.sense;
    header.dxfer_len = request.dataLength;
    header.dxferp = request.dataLength != 0 ? request.data : nullptr;
    header.timeout = TimeoutMilliseconds(request.timeoutSeconds);

    errno = 0;
    if (CallSgIo(fd_, &header) < 0) {
      outcome.osError = ErrnoOr(EIO);
      return outcome;
    }
    if (header.host_status != 0) {
      outcome.osError = header.host_status == kHostTimeOut ? ETIMEDOUT : EIO;
      return outcome;
    }
    const unsigned driverVerdict = header.driver_status & kDriverStatusMask;
    if (driverVerdict != 0 && driverVerdict != kDriverSense) {
      outcome.osError = driverVerdict == kDriverTimeout ? ETIMEDOUT : EIO;
      return outcome;
    }

    outcome.osCallSucceeded = true;
    // `status` is the full status byte; older drivers fill only the shifted copy.
    outcome.scsiStatus = header.status != 0 ? header.status : static_cast<uint8_t>(header.masked_status << 1);
    outcome.senseLength = static_cast<uint8_t>(std::min<unsigned>(header.sb_len_wr, kSenseBytes));
    std::fill(outcome.sense + outcome.senseLength, outcome.sense + kSenseBytes, uint8_t{0});
    const int resid = std::clamp(header.resid, 0, static_cast<int>(std::min<uint32_t>(request.dataLength, INT_MAX)));
    outcome.transferred = request.dataLength - static_cast<uint32_t>(resid);
    return outcome;
  }

 private:
  int fd_;
};

}  // namespace

SgIoctlHook SetSgIoctlHookForTest(SgIoctlHook hook) {
  return g_ioctlHook.exchange(hook, std::memory_order_acq_rel);
}

std::unique_ptr<ScsiPort> OpenOsScsiPort(const std::string& path, uint32_t* osError) {
  errno = 0;
  const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    if (osError != nullptr) *osError = ErrnoOr(EIO);
    return nullptr;
  }
  return std::make_unique<LinuxScsiPort>(fd);
}

}  // namespace morvid::platform
