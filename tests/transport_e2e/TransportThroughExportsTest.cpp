// Initialisation finds and opens simulated ICEs through the whole transport
// (device source, agent, manager, pass-through channel), the first one
// listed is selected, and a vanished ICE leaves its selection answering 0x11.
#include <gtest/gtest.h>

#include <string>

#include "CoreState.h"
#include "IceSession.h"
#include "TestHost.h"
#include "kvcomm/KVCommInterface.h"
#include "morvid/platform/system.h"
#include "morvid_exports.h"
#include "simice/simice.h"

namespace morvid::test {
namespace {

class TransportThroughExports : public ::testing::Test {
 protected:
  // The driver gets the window, message number and callback before any test initialises it.
  void SetUp() override { host_.Register(); }
  void TearDown() override {
    // AG_Init 0x040C runs while the simulated ICEs are still installed; UninstallAll then leaves
    // none behind for the next test.
    AG_Init(0x040C, nullptr);
    simice::UninstallAll();
  }

  // AG_Init 0x0100, returning what it printed to standard output.
  std::string Initialise() {
    ::testing::internal::CaptureStdout();
    // AG_Init returns 0 even when no ICE is found, so the tests check the printed text and
    // Core().iceOpen instead.
    EXPECT_EQ(AG_Init(0x0100, nullptr), 0u);
    return ::testing::internal::GetCapturedStdout();
  }

  TestHost host_;
};

TEST_F(TransportThroughExports, TwoIcesAreListedAndTheFirstIsSelected) {
  const auto ices = simice::CreateIces(2, simice::IceOptions{});
  ASSERT_EQ(ices.size(), 2u);
  const std::string printed = Initialise();
  EXPECT_NE(printed.find("Find devices serial number with:\n\tSCSI Vid      : DEVERUR.\n"
                         "\tSCSI Pid      : USB-MSDC_DISK_A.\n\n"),
            std::string::npos)
      << printed;
  EXPECT_NE(printed.find("2 device(s) found:\n"), std::string::npos) << printed;
  // ices[0], the first ICE listed, is the one selected.
  EXPECT_NE(printed.find("SN: \"" + ices[0]->SerialNumber() + "\" is selected.\n"), std::string::npos) << printed;
  EXPECT_TRUE(Core().iceOpen.load());
  EXPECT_STREQ(IceLink().GetSerialNumber(), ices[0]->SerialNumber().c_str());
  EXPECT_NE(host_.pane, nullptr) << "an open ICE gets the register pane";

  // Commands reach the selected ICE only.
  ices[0]->ClearCommandLog();
  ices[1]->ClearCommandLog();
  uint16_t pc = 0xFFFF;
  // One status read is one command; the counts show it reached ices[0] alone.
  EXPECT_EQ(IceLink().ReadStatus(pc, kvcomm::kStatusProgramCounter), 0u);
  EXPECT_EQ(ices[0]->CommandsReceived(), 1u);
  EXPECT_EQ(ices[1]->CommandsReceived(), 0u);

  // Re-enumerating with both still attached keeps the selection working.
  EXPECT_EQ(IceLink().Manager()->Enumerate(), 0u);
  EXPECT_EQ(IceLink().Manager()->GetDeviceCount(), 2);
  EXPECT_EQ(IceLink().ReadStatus(pc, kvcomm::kStatusProgramCounter), 0u);
  // After Enumerate, the count on the same ICE goes from 1 to 2.
  EXPECT_EQ(ices[0]->CommandsReceived(), 2u);
}

TEST_F(TransportThroughExports, AnUnpluggedIceLeavesItsSelectionAnswering0x11) {
  const auto ices = simice::CreateIces(2, simice::IceOptions{});
  Initialise();
  ASSERT_TRUE(Core().iceOpen.load());
  ices[0]->Unplug();
  uint16_t pc = 0;
  // The first command after the unplug fails at the OS level. Once Enumerate drops the count from
  // 2 to 1, the same selection answers kResultNoSuchDevice.
  EXPECT_EQ(IceLink().ReadStatus(pc, kvcomm::kStatusProgramCounter), kvusb::kResultOsFailure);
  EXPECT_EQ(IceLink().Manager()->Enumerate(), 0u);
  EXPECT_EQ(IceLink().Manager()->GetDeviceCount(), 1);
  EXPECT_EQ(IceLink().ReadStatus(pc, kvcomm::kStatusProgramCounter), kvusb::kResultNoSuchDevice);
}

TEST_F(TransportThroughExports, NoIceMeansNoPaneAndAReportedFirstFailure) {
  const std::string printed = Initialise();
  EXPECT_NE(printed.find("No devices found.\n"), std::string::npos) << printed;
  EXPECT_FALSE(Core().iceOpen.load());
  EXPECT_EQ(host_.pane, nullptr);
}

TEST_F(TransportThroughExports, MalformedSimulationRequestIsShownToTheUser) {
  // Uninstalling first makes initialisation read MORVID_SIM again instead of keeping ICEs from an
  // earlier request.
  simice::UninstallAll();  // the environment is read again
  ASSERT_TRUE(platform::SetEnv("MORVID_SIM", "count=zero"));
  Initialise();
  // Reset to empty at once, so later tests do not see the malformed value.
  platform::SetEnv("MORVID_SIM", "");
  EXPECT_FALSE(Core().iceOpen.load()) << "nothing is installed from a malformed request";
  // The error reaches the host's output texts, not only standard output.
  EXPECT_NE(host_.Output().find("*** Error: MORVID_SIM: count=zero"), std::string::npos) << host_.Output();
}

}  // namespace
}  // namespace morvid::test
