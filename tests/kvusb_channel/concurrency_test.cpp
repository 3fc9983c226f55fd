// A command in flight keeps its port and its device alive while another
// thread closes, reopens or releases the device. Run under the sanitizers.
#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <thread>

#include "channel_fixture.h"

namespace kvusb_test {
namespace {

// Holds every command of its opcode inside the port until released.
class Gate {
 public:
  // Runs on the commanding thread, so that command stays inside the port and keeps it in use until
  // Open is called.
  ScsiOutcome Pass(const ScsiRequest& request) {
    std::unique_lock lock(mutex_);
    ++inside_;
    changed_.notify_all();
    changed_.wait(lock, [this] { return open_; });
    // Reports every requested byte as transferred, as the default answer does.
    return Completed(request.dataLength);
  }
  // Blocks until at least count commands have entered Pass.
  void WaitInside(int count) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return inside_ >= count; });
  }
  // The gate never closes again, so all held and later commands pass at once.
  void Open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int inside_ = 0;
  bool open_ = false;
};

constexpr uint8_t kGated = 0xFD;

TEST(ChannelConcurrency, LastReleaseDuringACommandWaitsForIt) {
  FakeDisk disk("fake:release");
  Gate gate;
  disk.On(kGated, [&](const ScsiRequest& request) { return gate.Pass(request); });
  // A raw pointer is used because the test's own Release must happen while the command runs.
  auto* device = new kvusb::C_KVMassStorageDevice(MakeInfo(disk.path()));
  ASSERT_EQ(device->Open(), kvusb::kResultOk);

  std::vector<uint8_t> buffer(512);
  auto command = std::async(std::launch::async, [&] {
    uint32_t length = 512;
    const auto cdb = Cdb(kGated);
    return device->ReadCommand(cdb.data(), 16, buffer.data(), &length, 2, 3);
  });
  gate.WaitInside(1);
  // The gated command is still inside the port, so Close cannot destroy that port yet.
  EXPECT_EQ(device->Close(), kvusb::kResultOk);
  // After this the test holds no reference and must not touch the device; only the running command
  // keeps it.
  EXPECT_EQ(device->Release(), 1u) << "the command's own reference keeps the device";
  EXPECT_EQ(disk.portsAlive(), 1) << "the command still uses its port";

  gate.Open();
  EXPECT_EQ(command.get(), kvusb::kResultOk);
  // When the command returns, its port and the device's last reference go together.
  EXPECT_EQ(disk.portsAlive(), 0) << "port and device go when the command returns";
}

TEST(ChannelConcurrency, CloseAndReopenWhileOtherThreadsSendCommands) {
  FakeDisk disk("fake:churn");
  DevicePtr device(new kvusb::C_KVMassStorageDevice(MakeInfo(disk.path())));
  // Each opcode repeats one failure forever, so every answer a sender sees is either that failure
  // or kResultNotOpen from a close.
  disk.Script(0xF1, {OsFailure(1167)});
  disk.Script(0xF2, {WithStatus(0x02, 0x05, 0x24, 0x00)});
  ASSERT_EQ(device->Open(), kvusb::kResultOk);

  std::atomic<bool> stop{false};
  std::atomic<int> answered[2] = {0, 0};
  auto sender = [&](int index, uint8_t opcode, kvusb::KVResult failure) {
    int unexpected = 0;
    std::vector<uint8_t> buffer(512);
    const auto cdb = Cdb(opcode);
    while (!stop.load()) {
      uint32_t length = 512;
      // Two attempts per call, so the refused OS call of F1 is also retried while other threads
      // close and reopen.
      const kvusb::KVResult result = device->ReadCommand(cdb.data(), 16, buffer.data(), &length, 2, 2);
      if (result == failure) {
        ++answered[index];
      } else if (result != kvusb::kResultNotOpen) {
        ++unexpected;
      }
    }
    return unexpected;
  };
  auto first = std::async(std::launch::async, sender, 0, uint8_t{0xF1}, kvusb::kResultOsFailure);
  auto second = std::async(std::launch::async, sender, 1, uint8_t{0xF2}, kvusb::kResultCheckCondition);
  // Churn until both senders have had plenty of commands through.
  for (int round = 0; round < 300 || answered[0].load() < 1000 || answered[1].load() < 1000; ++round) {
    device->Close();
    std::this_thread::yield();
    ASSERT_EQ(device->Reopen(), kvusb::kResultOk);
  }
  stop = true;
  EXPECT_EQ(first.get(), 0);
  EXPECT_EQ(second.get(), 0);
  // Only these two failures are ever sent, so the stored codes end as error 1167 and sense
  // 0x052400.
  EXPECT_EQ(device->GetLastOsError(), 1167u);
  EXPECT_EQ(device->GetLastSense(), 0x052400u);
  // The loop ends with a Reopen, leaving exactly one live port.
  EXPECT_EQ(disk.portsAlive(), 1);
}

}  // namespace
}  // namespace kvusb_test
