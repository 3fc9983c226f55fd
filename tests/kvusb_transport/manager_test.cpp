/*
 * Tests C_KVMassStorageDeviceManager over an agent built from the fakes. The manager enumerates
 * through the agent; SelectBySerial puts a device into a slot, and commands, sense and error
 * queries act on the selected or slotted device. Re-enumeration re-matches slots to the agent's
 * new indices by serial and empties slots whose device is gone or past the slots, while a failed
 * pass empties them all. The last test holds a command inside the fake device while the test
 * thread unplugs and releases it, to show the command keeps its own reference.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "fakes.h"
#include "kvusb/C_KVMassStorageDeviceManager.h"

namespace kvusb {
namespace {

using test::FakeSource;
using test::FakeWorld;
using test::MakeAgent;
using test::MakeRecord;

// Sixteen bytes, the only CDB length the fake accepts; only the first two are set.
const uint8_t kCdb[16] = {0xFD, 0x28};

class ManagerTest : public ::testing::Test {
 protected:
  // Sets the vendor and product that each Enumerate filters on.
  ManagerTest() {
    manager.SetScsiIdentity("DEVERUR", "USB-MSDC_DISK_A");
  }
  KVResult Read() {
    uint8_t buffer[512];
    return manager.ExecuteCommand(kCdb, kDirectionIn, buffer, sizeof buffer, 2, 3);
  }

  FakeWorld world;
  FakeSource source;
  // Declared after world and source, so it is destroyed first and its objects are released while
  // those still exist.
  C_KVMassStorageDeviceManager manager{[this] { return MakeAgent(&world, &source); }};
};

TEST_F(ManagerTest, SelectsBySerialAndRoutesByDirection) {
  source.Set({MakeRecord("ICE0000000000001"), MakeRecord("ICE0000000000002")});
  ASSERT_EQ(manager.Enumerate(), kResultOk);
  EXPECT_EQ(manager.GetDeviceCount(), 2);
  EXPECT_EQ(manager.GetDeviceSerial(1), "ICE0000000000002");
  EXPECT_EQ(manager.GetDeviceSerial(2), "");
  EXPECT_EQ(Read(), kResultNoSuchDevice);  // nothing selected yet

  EXPECT_EQ(manager.SelectBySerial("ice0000000000002"), 0);  // selection is case-sensitive
  // Returns 1 on success and 0 when no listed device has that exact serial.
  ASSERT_EQ(manager.SelectBySerial("ICE0000000000002"), 1);
  EXPECT_EQ(manager.GetSelectedIndex(), 1);
  EXPECT_EQ(Read(), kResultOk);
  uint8_t data[4] = {};
  // kDirectionOut goes to WriteCommand and kDirectionIn to ReadCommand, as the two counters show.
  EXPECT_EQ(manager.ExecuteCommand(kCdb, kDirectionOut, data, sizeof data, 2, 3), kResultOk);
  EXPECT_EQ(world.reads, 1);
  EXPECT_EQ(world.writes, 1);
  // Both values are the fake's fixed answers, passed through from the selected device.
  EXPECT_EQ(manager.GetLastOsError(), 0x1Fu);
  EXPECT_EQ(manager.GetLastSenseBySerial("ICE0000000000002"), 0x052400u);
  EXPECT_EQ(manager.GetLastSenseBySerial("ICE0000000000001"), 0u);  // not in a slot
  EXPECT_EQ(manager.ExecuteCommandBySerial("NOPE", kCdb, kDirectionIn, data, sizeof data, 2, 3),
            kResultNoSuchDevice);
  // Index 0 is a listed device but not in a slot, and 32 lies past the slots, so both fail.
  EXPECT_EQ(manager.ExecuteCommandByIndex(0, kCdb, kDirectionIn, data, sizeof data, 2, 3), kResultNoSuchDevice);
  EXPECT_EQ(manager.ExecuteCommandByIndex(32, kCdb, kDirectionIn, data, sizeof data, 2, 3), kResultNoSuchDevice);
}

TEST_F(ManagerTest, ReenumerationKeepsTheSelectionAndUnplugEmptiesIt) {
  source.Set({MakeRecord("A000000000000000"), MakeRecord("ICE0000000000001")});
  ASSERT_EQ(manager.Enumerate(), kResultOk);
  ASSERT_EQ(manager.SelectBySerial("ICE0000000000001"), 1);

  source.Set({MakeRecord("ICE0000000000001")});  // the other disk leaves: index 1 -> 0
  ASSERT_EQ(manager.Enumerate(), kResultOk);
  // The selection followed its serial from index 1 to 0.
  EXPECT_EQ(manager.GetSelectedIndex(), 0);
  EXPECT_EQ(Read(), kResultOk);

  source.Set({});
  ASSERT_EQ(manager.Enumerate(), kResultOk);
  EXPECT_EQ(manager.GetSelectedIndex(), -1);
  EXPECT_EQ(Read(), kResultNoSuchDevice);
  // With nothing selected there is no device to ask, so the answer is 0.
  EXPECT_EQ(manager.GetLastOsError(), 0u);
  EXPECT_EQ(world.live, 0);  // nothing leaked
}

TEST_F(ManagerTest, RematchingIgnoresCaseWhileFindingDoesNot) {
  source.Set({MakeRecord("ICEABCDEF0000001")});
  ASSERT_EQ(manager.Enumerate(), kResultOk);
  ASSERT_EQ(manager.SelectBySerial("ICEABCDEF0000001"), 1);
  // A new filter makes the agent build new objects; the system now spells the serial in lower case.
  manager.SetScsiIdentity("DEVERUR ", "USB-MSDC DISK A");
  source.Set({MakeRecord("iceabcdef0000001")});
  ASSERT_EQ(manager.Enumerate(), kResultOk);
  // The slot was re-matched to the new index although the serial's case changed.
  EXPECT_EQ(manager.GetSelectedIndex(), 0);
  EXPECT_EQ(Read(), kResultOk);
  EXPECT_EQ(manager.FindIndexBySerial("ICEABCDEF0000001"), -1);
  EXPECT_EQ(manager.FindIndexBySerial("iceabcdef0000001"), 0);
  EXPECT_EQ(world.live, 2);  // the slot's old object and the agent's new one
}

TEST_F(ManagerTest, ReleaseIndexClosesReleasesAndClearsTheSelection) {
  source.Set({MakeRecord("ICE0000000000001")});
  ASSERT_EQ(manager.Enumerate(), kResultOk);
  ASSERT_EQ(manager.SelectBySerial("ICE0000000000001"), 1);
  // Indices outside the slots return 0; a filled slot returns 1.
  EXPECT_EQ(manager.ReleaseIndex(32), 0);
  EXPECT_EQ(manager.ReleaseIndex(-1), 0);
  EXPECT_EQ(manager.ReleaseIndex(0), 1);
  EXPECT_EQ(manager.GetSelectedIndex(), -1);
  EXPECT_EQ(Read(), kResultNoSuchDevice);
  // The agent's context still holds the (now closed) device; selecting re-opens it.
  ASSERT_EQ(manager.SelectBySerial("ICE0000000000001"), 1);
  EXPECT_EQ(Read(), kResultOk);
  EXPECT_EQ(manager.ReleaseBySerial("ICE0000000000001"), 1);
  EXPECT_EQ(Read(), kResultNoSuchDevice);
}

TEST_F(ManagerTest, FailedEnumerationReleasesEverySlot) {
  source.Set({MakeRecord("ICE0000000000001")});
  ASSERT_EQ(manager.Enumerate(), kResultOk);
  ASSERT_EQ(manager.SelectBySerial("ICE0000000000001"), 1);
  source.fails = true;
  // The agent's pass failed, so the manager empties every slot and every object is released.
  EXPECT_EQ(manager.Enumerate(), kResultNoMassStorage);
  EXPECT_EQ(manager.GetSelectedIndex(), -1);
  EXPECT_EQ(Read(), kResultNoSuchDevice);
  EXPECT_EQ(world.live, 0);
}

TEST_F(ManagerTest, ConfigFlagsResultStillRematches) {
  source.Set({MakeRecord("ICE0000000000001")});
  ASSERT_EQ(manager.Enumerate(), kResultOk);
  ASSERT_EQ(manager.SelectBySerial("ICE0000000000001"), 1);
  source.error = kResultConfigFlags;
  EXPECT_EQ(manager.Enumerate(), kResultConfigFlags);
  // A kResultConfigFlags pass still keeps the agent's list, so the slot stays matched.
  EXPECT_EQ(Read(), kResultOk);
}

TEST_F(ManagerTest, DeviceBeyondTheSlotsIsReleasedNotStored) {
  source.Set({MakeRecord("ICE0000000000099")});
  ASSERT_EQ(manager.Enumerate(), kResultOk);
  ASSERT_EQ(manager.SelectBySerial("ICE0000000000099"), 1);
  // After a filter change the device comes back behind 32 others, at agent index 32.
  std::vector<C_KVUsbDeviceInfo> many;
  // The 14-character prefix plus the numbers 10 to 41 gives 16-character serials at agent indices
  // 0 to 31.
  for (int i = 0; i < 32; ++i) many.push_back(MakeRecord("ICE00000000000" + std::to_string(10 + i)));
  many.push_back(MakeRecord("ICE0000000000099"));
  source.Set(many);
  // A different filter makes the agent drop its contexts, so the new order is the source's and the
  // selected serial lands at index 32.
  manager.SetScsiIdentity("DEVERUR", "USB-MSDC DISK A");
  ASSERT_EQ(manager.Enumerate(), kResultOk);
  EXPECT_EQ(manager.GetDeviceCount(), 33);
  EXPECT_EQ(manager.GetSelectedIndex(), -1);
  EXPECT_EQ(Read(), kResultNoSuchDevice);
  EXPECT_EQ(world.live, 33);  // the slot's old object was released
  EXPECT_EQ(manager.SelectBySerial("ICE0000000000099"), 0);  // no slot for index 32
  // Serial 41 (i = 31) sits at index 31, the last slot.
  EXPECT_EQ(manager.SelectBySerial("ICE0000000000041"), 1);
}

TEST_F(ManagerTest, CommandInFlightKeepsItsDeviceAliveThroughUnplugAndRelease) {
  source.Set({MakeRecord("ICE0000000000001")});
  ASSERT_EQ(manager.Enumerate(), kResultOk);
  ASSERT_EQ(manager.SelectBySerial("ICE0000000000001"), 1);

  std::mutex mutex;
  std::condition_variable changed;
  bool started = false;
  bool proceed = false;
  // Holds the command inside the fake, after its open and length checks, until the test sets
  // proceed.
  world.commandHook = [&] {
    std::unique_lock lock(mutex);
    started = true;
    changed.notify_all();
    changed.wait(lock, [&] { return proceed; });
  };
  // The command runs on another thread so this one can change the device list meanwhile.
  auto command = std::async(std::launch::async, [this] { return Read(); });
  {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return started; });
  }
  // Another thread unplugs, re-enumerates and releases while the command runs.
  source.Set({});
  ASSERT_EQ(manager.Enumerate(), kResultOk);
  EXPECT_EQ(manager.ReleaseIndex(0), 1);
  EXPECT_EQ(world.live, 1);  // held only by the command
  {
    std::lock_guard lock(mutex);
    proceed = true;
  }
  changed.notify_all();
  // The command still succeeds on a device no list holds; its own reference is the last, so live
  // drops to 0 when it finishes.
  EXPECT_EQ(command.get(), kResultOk);
  EXPECT_EQ(world.live, 0);
}

TEST(ManagerWithoutAgent, EnumerateReportsNoAgent) {
  // A factory that yields no agent.
  C_KVMassStorageDeviceManager manager{[]() -> std::unique_ptr<I_KVUsbDeviceAgent> { return nullptr; }};
  EXPECT_EQ(manager.Enumerate(), kResultNoAgent);
  EXPECT_EQ(manager.GetDeviceCount(), 0);
  EXPECT_EQ(manager.SelectBySerial("X"), 0);
  EXPECT_EQ(manager.GetDeviceSerial(0), "");
}

}  // namespace
}  // namespace kvusb
