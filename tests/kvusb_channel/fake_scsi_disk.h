// A scripted disk behind a registered device source that lists nothing and
// opens exactly its own "fake:" path, answers each command by the handler registered for its
// opcode (default: status 0, everything transferred) and records what was
// sent. Handlers run on the calling thread.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kvusb/I_KVDeviceSource.h"
#include "morvid/platform/scsi_port.h"

namespace kvusb_test {

using morvid::platform::ScsiDirection;
using morvid::platform::ScsiOutcome;
using morvid::platform::ScsiRequest;
using morvid::platform::ScsiVariant;

// Marks the OS call as succeeded with the given byte count; status and sense keep ScsiOutcome's
// defaults.
inline ScsiOutcome Completed(uint32_t transferred) {
  ScsiOutcome outcome;
  outcome.osCallSucceeded = true;
  outcome.transferred = transferred;
  return outcome;
}

// Only the error code is set; osCallSucceeded keeps ScsiOutcome's default, which the tests read as
// a refused call.
inline ScsiOutcome OsFailure(uint32_t error) {
  ScsiOutcome outcome;
  outcome.osError = error;
  return outcome;
}

// Fixed-format sense: key in byte 2, ASC in byte 12, ASCQ in byte 13.
inline ScsiOutcome WithStatus(uint8_t status, uint8_t keyByte, uint8_t asc, uint8_t ascq) {
  // Built on Completed(0): the OS call succeeded but moved no data, and only status and sense say
  // what the device answered.
  ScsiOutcome outcome = Completed(0);
  outcome.scsiStatus = status;
  outcome.sense[0] = 0x70;
  outcome.sense[2] = keyByte;
  outcome.sense[12] = asc;
  outcome.sense[13] = ascq;
  // 18 bytes cover the ASCQ at byte 13.
  outcome.senseLength = 18;
  return outcome;
}

// A copy of each request as it reached the port; dataOut is filled only for writes that carry
// data.
struct SentCommand {
  std::vector<uint8_t> cdb;
  ScsiDirection direction;
  uint32_t dataLength;
  uint32_t timeoutSeconds;
  ScsiVariant variant;
  std::vector<uint8_t> dataOut;
};

// It registers by address in its constructor and unregisters in its destructor, so copying is
// deleted.
class FakeDisk final : public kvusb::I_KVDeviceSource {
 public:
  using Handler = std::function<ScsiOutcome(const ScsiRequest&)>;

  explicit FakeDisk(std::string path) : path_(std::move(path)) { kvusb::RegisterExtraDeviceSource(this); }
  ~FakeDisk() override { kvusb::UnregisterExtraDeviceSource(this); }
  FakeDisk(const FakeDisk&) = delete;
  FakeDisk& operator=(const FakeDisk&) = delete;

  const std::string& path() const { return path_; }

  void On(uint8_t opcode, Handler handler) {
    std::lock_guard lock(mutex_);
    // A later registration replaces the handler for that opcode.
    handlers_[opcode] = std::move(handler);
  }
  // Answers the next outcomes in turn, then the last one for ever.
  void Script(uint8_t opcode, std::vector<ScsiOutcome> outcomes) {
    // Shared pointers let every copy of the stored std::function advance one counter.
    auto queue = std::make_shared<std::vector<ScsiOutcome>>(std::move(outcomes));
    auto next = std::make_shared<size_t>(0);
    On(opcode, [queue, next](const ScsiRequest&) {
      // Worked trace: with 3 outcomes, calls 0, 1 and 2 take indexes 0, 1 and 2, and call 5 still
      // takes index 2.
      const size_t index = std::min(*next, queue->size() - 1);
      ++*next;
      return (*queue)[index];
    });
  }

  // Returns a copy taken under the lock, so a test can read it while other threads keep sending.
  std::vector<SentCommand> Sent() const {
    std::lock_guard lock(mutex_);
    return sent_;
  }
  // After this, opens of this path are claimed but fail with osError and no port.
  void RefuseOpen(uint32_t osError) { refuseError_ = osError; }
  int portsAlive() const { return portsAlive_.load(); }
  int portsOpened() const { return portsOpened_.load(); }

 private:
  // Counts live ports so tests can see when Close or the last reference destroys one; it keeps a
  // raw pointer, so the disk must outlive its ports.
  class Port final : public morvid::platform::ScsiPort {
   public:
    explicit Port(FakeDisk* disk) : disk_(disk) { ++disk_->portsAlive_; }
    ~Port() override { --disk_->portsAlive_; }
    ScsiOutcome Execute(const ScsiRequest& request) override { return disk_->Answer(request); }

   private:
    FakeDisk* disk_;
  };

  // Lists no devices but reports success.
  bool CollectDevices(const kvusb::tagKVMassStorageFilter&, std::vector<kvusb::C_KVUsbDeviceInfo>*,
                      uint32_t*) override {
    return true;
  }

  bool OpenDevice(const std::string& path, std::unique_ptr<morvid::platform::ScsiPort>* port,
                  uint32_t* osError) override {
    // false tells the caller this source does not handle the path, so opening it goes elsewhere.
    if (path != path_) return false;
    if (refuseError_ != 0) {
      *osError = refuseError_;
      // true with osError set and no port reports a claimed path that failed to open.
      return true;
    }
    ++portsOpened_;
    *port = std::make_unique<Port>(this);
    return true;
  }

  // Each command is recorded before its handler runs, so Sent counts every attempt, retries
  // included.
  ScsiOutcome Answer(const ScsiRequest& request) {
    Handler handler;
    {
      std::lock_guard lock(mutex_);
      SentCommand sent{std::vector<uint8_t>(request.cdb, request.cdb + request.cdbLength), request.direction,
                       request.dataLength, request.timeoutSeconds, request.variant, {}};
      if (request.direction == ScsiDirection::kToDevice && request.dataLength != 0) {
        sent.dataOut.assign(request.data, request.data + request.dataLength);
      }
      sent_.push_back(std::move(sent));
      // A CDB of length 0 looks up the handler for opcode 0.
      const auto found = handlers_.find(request.cdbLength != 0 ? request.cdb[0] : 0);
      if (found != handlers_.end()) handler = found->second;
    }
    // The handler runs outside the lock, so one held by a Gate does not block other threads'
    // commands or Sent.
    return handler ? handler(request) : Completed(request.dataLength);
  }

  std::string path_;
  mutable std::mutex mutex_;
  std::map<uint8_t, Handler> handlers_;
  std::vector<SentCommand> sent_;
  uint32_t refuseError_ = 0;
  std::atomic<int> portsAlive_{0};
  std::atomic<int> portsOpened_{0};
};

}  // namespace kvusb_test
