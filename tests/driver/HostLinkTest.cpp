// The exports as the host sees them with no ICE attached: initialisation,
// feature queries, registrations, shutdown, reset, the lost-link ending and
// the capability queries.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "CoreState.h"
#include "HostLink.h"
#include "TestHost.h"
#include "chipconfig/ChipCatalogue.h"
#include "morvid_exports.h"

namespace morvid::test {
namespace {

// Each test starts with a registered host and a finished initialisation, with the host's records
// emptied so only the test's own calls remain. TearDown shuts the driver down so termination does
// not reach the next test.
class DriverWithoutIce : public ::testing::Test {
 protected:
  void SetUp() override {
    host_.Register();
    ASSERT_EQ(AG_Init(0x0100, nullptr), 0u);
    host_.Clear();
  }
  void TearDown() override { AG_Init(0x040C, nullptr); }

  TestHost host_;
};

TEST(DriverLoad, FeatureQueriesFollowInitialisation) {
  TestHost host;
  host.Register();
  // Clearing the feature flags as well makes all nine queries answer 0 before initialisation.
  AG_Init(0x040C, nullptr);  // any earlier initialisation of this process is undone
  Core().featureFlags.store(0);
  for (uint16_t code = 0x0200; code <= 0x0208; ++code) EXPECT_EQ(AG_Init(code, nullptr), 0u) << code;

  ASSERT_EQ(AG_Init(0x0100, nullptr), 0u);
  // After initialisation featureFlags is 0x63, bits 0, 1, 5 and 6, matching the 1 answers at
  // 0x0201, 0x0202, 0x0206 and 0x0207.
  const uint32_t expected[] = {0, 1, 1, 0, 0, 0, 1, 1, 0};  // 0x0200 .. 0x0208
  for (uint16_t code = 0x0200; code <= 0x0208; ++code) {
    EXPECT_EQ(AG_Init(code, nullptr), expected[code - 0x0200]) << std::hex << code;
  }
  EXPECT_EQ(Core().featureFlags.load(), 0x63u);
  AG_Init(0x040C, nullptr);
}

TEST_F(DriverWithoutIce, InitialisationWithoutIceAsksForTheCommandLineButNotThePane) {
  ASSERT_EQ(AG_Init(0x0100, nullptr), 0u);
  bool sawCommandLine = false;
  for (const ServiceCall& call : host_.Services()) {
    EXPECT_NE(call.service, 3u) << "the register pane needs an open ICE";
    if (call.service == 4) {
      EXPECT_EQ(call.text, "U $\n");
      sawCommandLine = true;
    }
  }
  EXPECT_TRUE(sawCommandLine);
  EXPECT_EQ(host_.pane, nullptr);
}

TEST_F(DriverWithoutIce, MenuAndUpdateFunctionAreHandedOut) {
  MorvidMenuEntry* menu = nullptr;
  // Code 0x0307 stores a pointer to the menu table. Entries of kind 1 are items, and kind -1 with
  // null text ends the table.
  EXPECT_EQ(AG_Init(0x0307, &menu), 0u);
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu[0].kind, 1);
  EXPECT_STREQ(menu[0].text, "Target Settings");
  // Packed host records: fields are read by value.
  const MorvidDialogDescriptor* noDialog = menu[0].dialog;
  EXPECT_EQ(noDialog, nullptr);
  EXPECT_EQ(menu[1].kind, 1);
  EXPECT_STREQ(menu[1].text, "Modeless Dialog");
  const MorvidDialogDescriptor* dialog = menu[1].dialog;
  ASSERT_NE(dialog, nullptr);
  const int32_t left = dialog->rect[0];
  EXPECT_EQ(left, -1);
  EXPECT_EQ(menu[2].kind, -1);
  const char* endText = menu[2].text;
  EXPECT_EQ(endText, nullptr);

  void (*update)() = nullptr;
  // Code 0x0308 writes the update function into the pointer it is given.
  EXPECT_EQ(AG_Init(0x0308, reinterpret_cast<void*>(&update)), 0u);
  ASSERT_NE(update, nullptr);
  update();  // calls the descriptors' update functions; must not fault
}

TEST_F(DriverWithoutIce, ShutdownPostsTheEndOfDebuggingAndLaterInitCallsRepeatIt) {
  // Shutdown posts message 5 once and sets terminated. The refused calls below add no post, but
  // the next AG_Init of any code posts it again.
  EXPECT_EQ(AG_Init(0x040C, nullptr), 0u);
  EXPECT_EQ(host_.CountPosts(5), 1);
  EXPECT_TRUE(Core().terminated.load());
  // Guarded exports refuse while terminated.
  uint8_t buffer[4] = {};
  MorvidMemAccRecord record{0x01000000u, 0};
  EXPECT_EQ(AG_MemAcc(1, buffer, &record, 4), 1);
  EXPECT_EQ(AG_GoStep(4, 0, nullptr), 0u);
  EXPECT_EQ(AG_BpInfo(1, &record.address), 0u);
  EXPECT_EQ(host_.CountPosts(5), 1);
  AG_Init(0x0201, nullptr);
  EXPECT_EQ(host_.CountPosts(5), 2);
}

TEST_F(DriverWithoutIce, ResetIsIgnoredWhileTerminatedOrWithoutWindow) {
  AG_Init(0x040C, nullptr);
  host_.Clear();
  // While terminated, reset sends nothing to service 4.
  EXPECT_EQ(AG_Init(0x040D, nullptr), 0u);
  for (const ServiceCall& call : host_.Services()) EXPECT_NE(call.service, 4u);

  ASSERT_EQ(AG_Init(0x0100, nullptr), 0u);
  // With a null window registered, reset makes no service call at all. The window is registered
  // again at the end so later calls see it.
  AG_Init(0x030A, nullptr);
  host_.Clear();
  EXPECT_EQ(AG_Init(0x040D, nullptr), 0u);
  EXPECT_TRUE(host_.Services().empty());
  AG_Init(0x030A, host_.Window());
}

TEST_F(DriverWithoutIce, FailedMemoryReadEndsDebuggingOnce) {
  uint8_t buffer[16];
  MorvidMemAccRecord record{0x01000010u, 0};
  // Without an ICE, an xdata read fails with status 2, sets the record's error, terminates and
  // prints the lost-link message.
  EXPECT_EQ(AG_MemAcc(1, buffer, &record, sizeof buffer), 2);
  EXPECT_NE(record.error, 0u);
  EXPECT_TRUE(Core().terminated.load());
  EXPECT_NE(host_.Output().find("*** Error: Commdev disconnected.\n"), std::string::npos);
  EXPECT_EQ(host_.CountPosts(5), 1);

  // Once terminated, the same read is refused with status 1.
  EXPECT_EQ(AG_MemAcc(1, buffer, &record, sizeof buffer), 1);
  EXPECT_EQ(host_.CountPosts(5), 1) << "a refused call posts nothing";
  AG_Init(0x030B, nullptr);
  EXPECT_EQ(host_.CountPosts(5), 2) << "every AG_Init call repeats the post";
}

TEST_F(DriverWithoutIce, MemoryCodesWithoutTransfer) {
  uint8_t buffer[4] = {1, 2, 3, 4};
  MorvidMemAccRecord record{0x00001234u, 0};
  // An address whose top byte is 0 returns 0 and leaves the buffer as it was.
  EXPECT_EQ(AG_MemAcc(1, buffer, &record, 4), 0) << "space 0 transfers nothing";
  EXPECT_EQ(buffer[0], 1);
  record.address = 0x01000000u;
  EXPECT_EQ(AG_MemAcc(3, buffer, &record, 4), 0) << "code 3 forces the code space: nothing written";
  EXPECT_FALSE(Core().terminated.load());
}

// Requests the driver refuses by itself fail with their status and leave
// debugging running: no lost-link ending, no termination notice.
TEST_F(DriverWithoutIce, RefusedMemoryRequestsLeaveDebuggingRunning) {
  // Unknown codes give 3 whatever the address. The unknown space 0x42 gives 2 to code 1 but 5 to
  // code 2, the status code 2 also gets for paged data.
  struct Case {
    uint16_t code;
    uint32_t address;
    uint16_t status;
  } cases[] = {
      {7, 0x01000000u, 3}, {0, 0x01000000u, 3},  // unknown codes
      {1, 0x42000000u, 2}, {2, 0x42000000u, 5},  // unknown space
      {2, 0xFE000010u, 5},                       // paged external data is never written
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "code " << c.code << " address 0x" << std::hex << c.address);
    uint8_t buffer[4] = {1, 2, 3, 4};
    MorvidMemAccRecord record{c.address, 0};
    EXPECT_EQ(AG_MemAcc(c.code, buffer, &record, 4), c.status);
    EXPECT_FALSE(Core().terminated.load());
  }
  EXPECT_EQ(host_.Output().find("Commdev disconnected."), std::string::npos) << host_.Output();
  EXPECT_EQ(host_.CountPosts(5), 0);
}

TEST_F(DriverWithoutIce, MemoryAccessWithoutWindowDoesNothing) {
  // With no window the request returns 0 instead of failing the link, so debugging keeps running.
  AG_Init(0x030A, nullptr);
  uint8_t buffer[4] = {};
  MorvidMemAccRecord record{0x01000000u, 0};
  EXPECT_EQ(AG_MemAcc(1, buffer, &record, 4), 0);
  EXPECT_FALSE(Core().terminated.load());
  AG_Init(0x030A, host_.Window());
}

TEST_F(DriverWithoutIce, CapabilityAnswers) {
  EXPECT_EQ(DllUv3Cap(2, nullptr), 8051u);
  EXPECT_EQ(DllUv3Cap(100, nullptr), 1u);
  EXPECT_EQ(DllUv3Cap(99, nullptr), 0u);
  EXPECT_EQ(EnumUv351(nullptr, 1), 0u);
}

TEST_F(DriverWithoutIce, ChipSelectionReadsInlineNamesWithABound) {
  // The request is zeroed so every field starts empty. Filling deviceName1 with 'X' and no
  // terminator must give kChipUnknown, not the secondary's TK2410.
  auto request = std::make_unique<MorvidSetupRequest>();
  std::memset(request.get(), 0, sizeof *request);
  std::memset(request->deviceName1, 'X', sizeof request->deviceName1);  // no terminator in the field
  std::strcpy(request->deviceName2, "xxTK2410");
  chipconfig::SetChipType(chipconfig::kChipTK7321);
  EXPECT_EQ(DllUv3Cap(109, request.get()), 0u);
  EXPECT_EQ(chipconfig::ChipType(), chipconfig::kChipUnknown) << "the unterminated primary name is used, bounded";
  std::memset(request->deviceName1, 0, sizeof request->deviceName1);
  std::strcpy(request->deviceName1, "abtk7325");
  EXPECT_EQ(DllUv3Cap(109, request.get()), 0u);
  EXPECT_EQ(chipconfig::ChipType(), chipconfig::kChipTK7325);
}

TEST_F(DriverWithoutIce, HostPrintTruncatesLongTextsAndUsesTheClosedIceKind) {
  // A 5000-character text arrives as one message cut to 2047 characters, with wparam 12 while the
  // ICE is closed.
  std::string longText(5000, 'a');
  HostPrint("%s", longText.c_str());
  std::vector<HostMessage> messages = host_.Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].wparam, 12u) << "the ICE is not open";
  EXPECT_EQ(messages[0].text.size(), 2047u);
}

// With no fixture and five registrations set to null, the calls still return 0 for initialisation
// and shutdown, 0 from AG_BpInfo, 10 from AG_HistFunc and 1 from AG_GoStep.
TEST(DriverRegistrations, MissingRegistrationsAreNeverUsed) {
  AG_Init(0x030A, nullptr);
  AG_Init(0x0312, nullptr);
  AG_Init(0x030E, nullptr);
  AG_Init(0x030F, nullptr);
  AG_Init(0x0309, nullptr);
  EXPECT_EQ(AG_Init(0x0100, nullptr), 0u);
  uint32_t address = 0xFF000010u;
  EXPECT_EQ(AG_BpInfo(6, &address), 0u);
  EXPECT_EQ(AG_HistFunc(3, 0, 0), 10);
  EXPECT_EQ(AG_GoStep(1, 0, nullptr), 1u);
  EXPECT_EQ(AG_Init(0x040C, nullptr), 0u);
}

}  // namespace
}  // namespace morvid::test
