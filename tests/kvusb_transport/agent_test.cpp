/*
 * Tests C_KVMassStorageDeviceAgent against the fakes: each test fills a FakeSource with records,
 * runs Enumerate with a filter, then checks the agent's list, its device objects and the FakeWorld
 * counters. A pass keeps the object of a serial it saw before and appends new serials after the
 * kept ones. A changed filter, a failed pass or a failed re-open drops objects. The live counter
 * shows whether an object made during a pass was released or kept. Extra device sources are
 * registered through free functions, not on the agent, and their records follow the OS source's.
 */
#include <gtest/gtest.h>

#include "fakes.h"
#include "kvusb/C_KVMassStorageDeviceAgent.h"

namespace kvusb {
namespace {

using test::FakeSource;
using test::FakeWorld;
using test::IceFilter;
using test::MakeAgent;
using test::MakeRecord;

// Members are built in declaration order and destroyed in reverse, so the agent is destroyed
// before the source and world it points into.
class AgentTest : public ::testing::Test {
 protected:
  // Returns a borrowed pointer: the reference GetDevice added is dropped at once, so the pointer
  // stays valid only while the agent keeps that device.
  I_KVMassStorageDevice* Device(int index) {
    I_KVMassStorageDevice* device = nullptr;
    EXPECT_EQ(agent->GetDevice(index, false, &device), kResultOk);
    device->Release();  // the agent's context still holds one
    return device;
  }
  // Serials in the agent's index order; tests compare whole vectors, so order counts.
  std::vector<std::string> Serials() {
    std::vector<std::string> serials;
    for (int i = 0; i < agent->GetDeviceCount(); ++i) serials.push_back(agent->GetDeviceInfo(i)->GetSerialNumber());
    return serials;
  }

  FakeWorld world;
  FakeSource source;
  std::unique_ptr<C_KVMassStorageDeviceAgent> agent = MakeAgent(&world, &source);
};

TEST_F(AgentTest, KeepsTheSameObjectForADeviceStillAttached) {
  source.Set({MakeRecord("ICE0000000000001")});
  ASSERT_EQ(agent->Enumerate(IceFilter()), kResultOk);
  I_KVMassStorageDevice* first = Device(0);
  // Same serial again, so the context from the first pass is kept.
  ASSERT_EQ(agent->Enumerate(IceFilter()), kResultOk);
  EXPECT_EQ(agent->GetDeviceCount(), 1);
  EXPECT_EQ(Device(0), first);
  EXPECT_EQ(world.live, 1);  // the object made for the second pass was released
}

TEST_F(AgentTest, DropsAbsentAppendsNewAndShiftsIndices) {
  source.Set({MakeRecord("A000000000000000"), MakeRecord("B000000000000000")});
  ASSERT_EQ(agent->Enumerate(IceFilter()), kResultOk);
  // Kept as a raw pointer; comparing it after the next pass shows whether the same object
  // survived.
  I_KVMassStorageDevice* b = Device(1);

  // Unplug the first of two: the second moves from index 1 to 0, same object.
  source.Set({MakeRecord("b000000000000000")});
  // The serial now comes in lower case and still matches the kept device, whose record keeps the
  // first spelling, as the next line checks.
  ASSERT_EQ(agent->Enumerate(IceFilter()), kResultOk);
  EXPECT_EQ(Serials(), (std::vector<std::string>{"B000000000000000"}));
  EXPECT_EQ(Device(0), b);
  // A's object was released when its serial went missing.
  EXPECT_EQ(world.live, 1);

  // A new device is appended after the ones found earlier, whatever the system's order.
  source.Set({MakeRecord("C000000000000000"), MakeRecord("B000000000000000")});
  ASSERT_EQ(agent->Enumerate(IceFilter()), kResultOk);
  EXPECT_EQ(Serials(), (std::vector<std::string>{"B000000000000000", "C000000000000000"}));
  // FindDeviceByName ignores case, unlike the manager's FindIndexBySerial.
  EXPECT_EQ(agent->FindDeviceByName("c000000000000000"), 1);
  EXPECT_EQ(agent->FindDeviceByName("D000000000000000"), -1);
}

TEST_F(AgentTest, FilterChangeDropsEveryContext) {
  source.Set({MakeRecord("A000000000000000")});
  ASSERT_EQ(agent->Enumerate(IceFilter()), kResultOk);
  I_KVMassStorageDevice* before = Device(0);
  before->AddRef();  // keep it to compare against
  tagKVMassStorageFilter other = IceFilter();
  CopyText(other.scsiProduct, "USB-MSDC DISK A");  // still matches, but a different filter
  ASSERT_EQ(agent->Enumerate(other), kResultOk);
  // Every context was dropped, so index 0 holds a newly made object.
  EXPECT_NE(Device(0), before);
  // The old object lives on only through the test's AddRef; the agent holds the new one.
  EXPECT_EQ(world.live, 2);
  before->Release();
  EXPECT_EQ(world.live, 1);
}

TEST_F(AgentTest, ListsOnlyOpenableDevicesOfTheIdentity) {
  // Open fails for this serial, so the device must be left out.
  world.unopenable.insert("LOCKED0000000000");
  // The first record's hardware ID names another vendor and product, which IceFilter's identity
  // check rejects.
  source.Set({MakeRecord("STICK00000000000", "USBSTOR\\DiskKingston_DataTraveler_3.0PMAP"),
              MakeRecord("LOCKED0000000000"), MakeRecord("ICE0000000000001")});
  ASSERT_EQ(agent->Enumerate(IceFilter()), kResultOk);
  EXPECT_EQ(Serials(), (std::vector<std::string>{"ICE0000000000001"}));
  // No object for the two rejected records outlives the pass.
  EXPECT_EQ(world.live, 1);
}

TEST_F(AgentTest, ReopensAKeptDeviceThatWasClosed) {
  source.Set({MakeRecord("A000000000000000")});
  ASSERT_EQ(agent->Enumerate(IceFilter()), kResultOk);
  I_KVMassStorageDevice* device = Device(0);
  // Closing the kept device and then blocking Open makes the next pass try a re-open that fails.
  device->Close();
  world.unopenable.insert("A000000000000000");
  ASSERT_EQ(agent->Enumerate(IceFilter()), kResultOk);
  EXPECT_EQ(agent->GetDeviceCount(), 0);  // could not be re-opened: dropped

  world.unopenable.clear();
  // This pass finds no context for the serial and builds a fresh object, which opens now.
  ASSERT_EQ(agent->Enumerate(IceFilter()), kResultOk);
  device = Device(0);
  device->Close();
  // A kept device that was closed is re-opened by the pass and keeps its object.
  ASSERT_EQ(agent->Enumerate(IceFilter()), kResultOk);
  ASSERT_EQ(agent->GetDeviceCount(), 1);
  EXPECT_EQ(Device(0), device);
  void* internal = nullptr;
  // The fake hands out the internal interface without AddRef, so no Release follows; 0 means
  // success.
  ASSERT_EQ(device->QueryInterface(kKindInternal, &internal), 0);
  EXPECT_TRUE(static_cast<I_KVUsbDeviceInternal*>(internal)->IsOpen());
}

TEST_F(AgentTest, ResultCodes) {
  source.Set({MakeRecord("A000000000000000")});
  // The fake still returns the record but writes this code to lastError; Enumerate passes the code
  // back yet keeps the list.
  source.error = kResultConfigFlags;
  EXPECT_EQ(agent->Enumerate(IceFilter()), kResultConfigFlags);
  EXPECT_EQ(agent->GetDeviceCount(), 1);

  I_KVMassStorageDevice* device = nullptr;
  // Indices outside 0 to count minus one are rejected on both sides.
  EXPECT_EQ(agent->GetDevice(1, false, &device), kResultInvalidArgument);
  EXPECT_EQ(agent->GetDevice(-1, false, &device), kResultInvalidArgument);
  EXPECT_EQ(agent->GetDeviceInfo(1), nullptr);
  Device(0)->Close();
  world.unopenable.insert("A000000000000000");
  // With true, GetDevice must open the closed device; Open fails for this serial, so the open
  // error comes back.
  EXPECT_EQ(agent->GetDevice(0, true, &device), kResultOpenFailed);

  source.fails = true;
  // CollectDevices returns false: the pass fails, the list empties and every object is released.
  EXPECT_EQ(agent->Enumerate(IceFilter()), kResultNoMassStorage);
  EXPECT_EQ(agent->GetDeviceCount(), 0);
  EXPECT_EQ(world.live, 0);

  tagKVMassStorageFilter serialPorts = IceFilter();
  serialPorts.deviceKind = kDeviceKindSerialPort;
  // Serial ports have no enumerator here, whatever the filter's other fields.
  EXPECT_EQ(agent->Enumerate(serialPorts), kResultNoEnumerator);
}

TEST_F(AgentTest, UsbTripleFilterKeepsOnlyMatchingNumbers) {
  C_KVUsbDeviceInfo match = MakeRecord("A000000000000000");
  match.Data().usbVendor = 0x1D6B;
  match.Data().usbProduct = 0x0104;
  match.Data().revision = 0x0100;
  // Record B keeps the numbers MakeRecord leaves, which differ from the filter's, so the triple
  // check drops it.
  C_KVUsbDeviceInfo other = MakeRecord("B000000000000000");
  source.Set({other, match});
  tagKVMassStorageFilter filter = IceFilter();
  // usbTripleFlag turns on the vendor, product and revision comparison on top of the identity
  // check IceFilter already enables.
  filter.usbTripleFlag = 1;
  filter.usbVendor = 0x1D6B;
  filter.usbProduct = 0x0104;
  filter.usbRevision = 0x0100;
  ASSERT_EQ(agent->Enumerate(filter), kResultOk);
  EXPECT_EQ(Serials(), (std::vector<std::string>{"A000000000000000"}));
}

TEST_F(AgentTest, SetLogOptionReachesCurrentAndLaterDevices) {
  source.Set({MakeRecord("A000000000000000")});
  ASSERT_EQ(agent->Enumerate(IceFilter()), kResultOk);
  EXPECT_EQ(world.logSwitches, (std::vector<int>{0}));  // a new device gets the agent's switch
  // Applies to the one device now present and becomes the switch for devices found later.
  EXPECT_EQ(agent->SetLogOption(1, nullptr), kResultOk);
  source.Set({MakeRecord("A000000000000000"), MakeRecord("B000000000000000")});
  ASSERT_EQ(agent->Enumerate(IceFilter()), kResultOk);
  // 0 when A first arrived, 1 from SetLogOption on A, 1 for the newly found B; the kept A gets no
  // new call.
  EXPECT_EQ(world.logSwitches, (std::vector<int>{0, 1, 1}));
  world.logRefusals = 1;
  // The fake answers 0 while logRefusals is set, which the agent reports as kResultLogRefused.
  EXPECT_EQ(agent->SetLogOption(0, "/tmp/"), kResultLogRefused);
}

TEST_F(AgentTest, ExtraSourcesAreAppendedAfterTheOsSourceAndComeAndGo) {
  FakeSource simulatorA;
  FakeSource simulatorB;
  simulatorA.Set({MakeRecord("SIMA000000000001")});
  simulatorB.Set({MakeRecord("SIMB000000000001"), MakeRecord("SIMB000000000002")});
  source.Set({MakeRecord("REAL000000000001")});
  RegisterExtraDeviceSource(&simulatorA);
  RegisterExtraDeviceSource(&simulatorB);
  RegisterExtraDeviceSource(&simulatorA);  // no second entry
  ASSERT_EQ(agent->Enumerate(IceFilter()), kResultOk);
  // The OS source's records come first, then each extra source's in registration order.
  EXPECT_EQ(Serials(), (std::vector<std::string>{"REAL000000000001", "SIMA000000000001", "SIMB000000000001",
                                                 "SIMB000000000002"}));
  UnregisterExtraDeviceSource(&simulatorA);
  simulatorB.fails = true;  // a failing extra source contributes nothing, the rest stays usable
  ASSERT_EQ(agent->Enumerate(IceFilter()), kResultOk);
  EXPECT_EQ(Serials(), (std::vector<std::string>{"REAL000000000001"}));
  // Both simulators live on this test's stack, so neither may stay registered after the test
  // returns.
  UnregisterExtraDeviceSource(&simulatorB);
}

}  // namespace
}  // namespace kvusb
