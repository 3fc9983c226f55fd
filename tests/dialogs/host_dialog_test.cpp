// Without a window system the host answers dialogs through its
// MorvidHostInterface: the driver hands it an open session, the host reads
// the controls and clicks; a host without `run_dialog` gets Cancel. The
// modeless dialog of the menu exists only as its place.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <map>
#include <string>

#include "OptionBlock.h"
#include "morvid/platform/host_window.h"
#include "morvid_exports.h"
#include "morvid_host.h"

namespace morvid::test {
namespace {

struct HostSide {
  std::map<uint32_t, MorvidDialogControl> controls;
  std::map<uint32_t, std::string> texts;
  uint32_t resourceId = 0;
  std::string caption;
  std::vector<uint32_t> clicks;
  int ended = 0;
  int refused = -1;
};

int RunDialog(void* context, const MorvidDialogSession* dialog) {
  auto* host = static_cast<HostSide*>(context);
  host->resourceId = dialog->resource_id;
  host->caption = dialog->caption;
  const uint32_t count = dialog->control_count(dialog->session);
  for (uint32_t i = 0; i < count; ++i) {
    MorvidDialogControl control{};
    EXPECT_EQ(dialog->control(dialog->session, i, &control), 1);
    host->controls[control.id] = control;
    if (control.text != nullptr) host->texts[control.id] = control.text;
  }
  MorvidDialogControl none{};
  EXPECT_EQ(dialog->control(dialog->session, count, &none), 0);
  host->refused = dialog->click(dialog->session, 4711);  // no such control
  for (uint32_t id : host->clicks) {
    host->ended = dialog->click(dialog->session, id);
    if (host->ended != 0) break;
  }
  return 0;
}

class HostDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    record.size = sizeof record;
    record.version = MORVID_HOST_INTERFACE_VERSION;
    record.context = &host;
    record.run_dialog = &RunDialog;
    platform::SetMessageBoxHook(nullptr, nullptr);
    AG_Init(0x030A, &record);
  }
  void TearDown() override { AG_Init(0x030A, nullptr); }

  uint32_t FlashDownloadSetup(char* options) {
    MorvidSetupRequest request{};
    request.deviceName = "";
    request.optionBuffer = options;
    return DllUv3Cap(110, &request);
  }

  HostSide host;
  MorvidHostInterface record{};
};

TEST_F(HostDialogs, TheHostWorksTheFlashDownloadSetup) {
  host.clicks = {5005, 1};
  char options[64] = "-O1792";
  EXPECT_EQ(FlashDownloadSetup(options), 1u);
  EXPECT_EQ(host.resourceId, 5002u);
  EXPECT_EQ(host.refused, 0);
  EXPECT_EQ(host.ended, 1);
  ASSERT_EQ(host.controls.count(5003), 1u);
  EXPECT_EQ(host.controls[5003].checked, 1);
  EXPECT_EQ(host.controls[5003].enabled, 1);
  EXPECT_EQ(host.controls[5003].text, nullptr);
  EXPECT_STREQ(options, "-S1 -B115200 -O768");
}

TEST_F(HostDialogs, AHostThatReturnsWithoutEndingTheDialogCancels) {
  host.clicks = {5005};
  char options[64] = "-O1792";
  EXPECT_EQ(FlashDownloadSetup(options), 0u);
  EXPECT_STREQ(options, "-O1792");
  EXPECT_EQ(Options().DownloadOptions(), 0x700u);
}

// An older host record ends before `run_dialog`: every dialog is cancelled.
TEST_F(HostDialogs, WithoutRunDialogEveryDialogIsCancelled) {
  record.size = offsetof(MorvidHostInterface, run_dialog);
  host.clicks = {1};
  char options[64] = "-O1792";
  EXPECT_EQ(FlashDownloadSetup(options), 0u);
  EXPECT_EQ(host.resourceId, 0u);
  record.size = sizeof record;
  record.run_dialog = nullptr;
  EXPECT_EQ(FlashDownloadSetup(options), 0u);
  EXPECT_EQ(host.resourceId, 0u);
}

// Headless, the modeless dialog is a record of its place.
TEST(HeadlessModeless, ReopensWhereItWasClosed) {
  MorvidMenuEntry* menu = nullptr;
  AG_Init(0x0307, &menu);
  MorvidDialogDescriptor* descriptor = menu[1].dialog;
  ASSERT_NE(descriptor, nullptr);
  // The descriptor is packed as the host lays it out: read its fields by value.
  auto window = [&] { return static_cast<void*>(descriptor->window); };
  void* active = nullptr;
  AG_Init(0x0309, &active);

  menu[1].handler(&menu[1]);
  ASSERT_NE(window(), nullptr);
  EXPECT_EQ(active, window());
  menu[1].handler(&menu[1]);  // the second pick closes it
  EXPECT_EQ(window(), nullptr);
  EXPECT_EQ(uint32_t{descriptor->state}, 0u);
  EXPECT_EQ(active, nullptr);
  const int32_t left = descriptor->rect[0];
  EXPECT_NE(left, -1);

  descriptor->rect[0] += 10;
  descriptor->rect[2] += 10;
  menu[1].handler(&menu[1]);
  ASSERT_NE(window(), nullptr);
  menu[1].handler(&menu[1]);
  EXPECT_EQ(int32_t{descriptor->rect[0]}, left + 10);
  AG_Init(0x0309, nullptr);
}

}  // namespace
}  // namespace morvid::test
