// MORVID_SIM: what each text installs, and the message of each malformed one.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "morvid/platform/system.h"
#include "simice/simice.h"

namespace {

// Each row parses one text and checks every field of the request. The first two rows show that an
// empty text and "0" leave the simulation disabled, yet the other fields still carry the defaults:
// one ICE, chip code 7, no boot mode, no latency, no store. Any other accepted text enables it.
TEST(SimRequest, ValidTextsGiveTheirOptions) {
  struct Case {
    const char* text;
    bool enabled;
    uint32_t count;
    int32_t chipCode;
    bool boot;
    std::string flash;
    uint32_t latencyUs;
    uint32_t firstId;
    std::string store;
  };
  // "chip=tk2410" parses as code 5 like "TK2410", so chip names match in any letter case. The
  // sixth row shows that blanks around keys and values are dropped while the blank inside "/tmp/a
  // b.ihx" is kept.
  const Case cases[] = {
      {"", false, 1, 7, false, "", 0, 0, ""},
      {"0", false, 1, 7, false, "", 0, 0, ""},
      {"1", true, 1, 7, false, "", 0, 0, ""},
      {"count=2", true, 2, 7, false, "", 0, 0, ""},
      {"chip=tk2410, boot=1", true, 1, 5, true, "", 0, 0, ""},
      {" count = 32 ,chip=TK9121,flash=/tmp/a b.ihx,latency_us=250 ", true, 32, 9, false, "/tmp/a b.ihx", 250, 0, ""},
      {"store=/tmp/ice store,id=42,boot=1", true, 1, 7, true, "", 0, 42, "/tmp/ice store"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const simice::SimRequestParse result = simice::ParseSimRequest(c.text);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.request.enabled, c.enabled);
    EXPECT_EQ(result.request.count, c.count);
    EXPECT_EQ(result.request.ice.chipCode, c.chipCode);
    EXPECT_EQ(result.request.ice.bootMode, c.boot);
    EXPECT_EQ(result.request.flashPath, c.flash);
    EXPECT_EQ(result.request.ice.commandLatencyUs, c.latencyUs);
    EXPECT_EQ(result.request.firstId, c.firstId);
    EXPECT_EQ(result.request.ice.storeDir, c.store);
    // No row mentions unplug_after, so each must leave it at 0.
    EXPECT_EQ(result.request.ice.unplugAfter, 0u) << "an ICE stays plugged unless asked";
  }
  // Only an explicit unplug_after sets a nonzero value, here 25.
  const simice::SimRequestParse unplugging = simice::ParseSimRequest("count=2,unplug_after=25");
  ASSERT_TRUE(unplugging.ok) << unplugging.error;
  EXPECT_EQ(unplugging.request.ice.unplugAfter, 25u);
}

// Every message starts with "MORVID_SIM:". Range errors repeat the whole item as given and state
// the accepted bounds, so "count=2x" and "count=-1" fail like "count=33".
TEST(SimRequest, MalformedTextsAreRefusedWithTheirMessage) {
  struct Case {
    const char* text;
    const char* message;
  };
  // "1" is accepted only as the whole text, so "1,count=2" fails on its first item. A trailing
  // comma counts as an empty item, and a repeated key is refused even when both values are valid.
  const Case cases[] = {
      {"yes", "MORVID_SIM: \"yes\" is not key=value"},
      {"count=0", "MORVID_SIM: count=0: expected a whole number from 1 to 32"},
      {"count=33", "MORVID_SIM: count=33: expected a whole number from 1 to 32"},
      {"count=2x", "MORVID_SIM: count=2x: expected a whole number from 1 to 32"},
      {"count=-1", "MORVID_SIM: count=-1: expected a whole number from 1 to 32"},
      {"boot=2", "MORVID_SIM: boot=2: expected a whole number from 0 to 1"},
      {"latency_us=", "MORVID_SIM: latency_us=: expected a whole number from 0 to 1000000"},
      {"chip=TK9999",
       "MORVID_SIM: unknown chip \"TK9999\" (models: TKC7300, TK7320, TK7321, TK7342, TK2410, TK7310, TK7325, "
       "TK7335, TK9121, TK9131, TK9120, TK9130, TK7326, TK7356, TK7371)"},
      {"flash=", "MORVID_SIM: flash= needs the path of an Intel HEX file"},
      {"count=1,,chip=TK7325", "MORVID_SIM: empty item in \"count=1,,chip=TK7325\""},
      {"count=1,", "MORVID_SIM: empty item in \"count=1,\""},
      {"count=1,count=2", "MORVID_SIM: key \"count\" given twice"},
      {"1,count=2", "MORVID_SIM: \"1\" is not key=value"},
      {"id=0", "MORVID_SIM: id=0: expected a whole number from 1 to 999999999"},
      {"store=", "MORVID_SIM: store= needs a folder"},
      {"speed=9",
       "MORVID_SIM: unknown key \"speed\" (keys: count, chip, boot, flash, latency_us, sector_latency_us, quantum, "
       "id, store, unplug_after)"},
      {"unplug_after=0", "MORVID_SIM: unplug_after=0: expected a whole number from 1 to 4000000000"},
  };
  // The message must match exactly, bounds and key lists included.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const simice::SimRequestParse result = simice::ParseSimRequest(c.text);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, c.message);
  }
}

// UninstallAll runs before and after each test, so IceCount and IceAt start with no ICE and no
// test leaves one behind for the next.
class SimInstall : public ::testing::Test {
 protected:
  void SetUp() override { simice::UninstallAll(); }
  void TearDown() override { simice::UninstallAll(); }

  // The stream is a temporary that is destroyed at the end of its statement, so the file is
  // flushed and closed before its path is returned.
  static std::string WriteFile(const char* name, const std::string& text) {
    const std::string path = std::string(SIMICE_TEST_WORK_DIR) + "/" + name;
    std::ofstream(path) << text;
    return path;
  }
};

// ":03010000020304F3" holds 3 bytes (02 03 04) at 0x0100. Its checksum is 0x100 -
// (03+01+00+00+02+03+04 = 0x0D) = 0xF3. Both ICEs get the same image.
TEST_F(SimInstall, FlashFileIsPreloadedOrRefusedWithItsReason) {
  const std::string good = WriteFile("sim_good.ihx", ":03010000020304F3\n:00000001FF\n");
  const simice::InstallResult installed = simice::InstallFromText("chip=TK2410,count=2,flash=" + good);
  ASSERT_TRUE(installed.ok) << installed.error;
  EXPECT_EQ(installed.iceCount, 2u);
  ASSERT_EQ(simice::IceCount(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    auto& cpu = simice::IceAt(i)->Cpu();
    EXPECT_EQ(cpu.CodeSize(), 6144u);
    EXPECT_EQ(cpu.ReadCode(0x0100), 0x02);
    EXPECT_EQ(cpu.ReadCode(0x0102), 0x04);
    EXPECT_EQ(cpu.ReadCode(0x0103), 0x00);  // erased flash around the image
  }
  simice::UninstallAll();

  // "beyond" puts one byte at 0x1800, the first address past the 6144-byte TK2410 flash. "broken"
  // is the good record with its checksum raised to 0xF4. "concatenated" has a data record after an
  // end record. "missing" is never written.
  const std::string beyond = WriteFile("sim_beyond.ihx", ":0118000011D6\n:00000001FF\n");
  const std::string broken = WriteFile("sim_broken.ihx", ":03010000020304F4\n");
  const std::string concatenated =
      WriteFile("sim_concatenated.ihx", ":03010000020304F3\n:00000001FF\n:010110005599\n:00000001FF\n");
  const std::string missing = std::string(SIMICE_TEST_WORK_DIR) + "/sim_missing.ihx";
  struct Case {
    std::string text;
    std::string messageStart;
  };
  const Case cases[] = {
      {"chip=TK2410,flash=" + beyond,
       "MORVID_SIM: flash file \"" + beyond + "\": data at 0x1800 lies beyond the 6144-byte flash of the TK2410"},
      {"flash=" + broken, "MORVID_SIM: flash file \"" + broken + "\": the record at line 1 has the checksum 0xF4"},
      {"flash=" + concatenated, "MORVID_SIM: flash file \"" + concatenated + "\": line 3 holds data after the end"},
      {"flash=" + missing, "MORVID_SIM: flash file \"" + missing + "\" cannot be read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const simice::InstallResult result = simice::InstallFromText(c.text);
    EXPECT_FALSE(result.ok);
    // Only the start of each message is compared, so any text after it is not checked. A refused
    // install must leave no ICE at all.
    EXPECT_EQ(result.error.substr(0, c.messageStart.size()), c.messageStart);
    EXPECT_EQ(simice::IceCount(), 0u);
  }
}

// The second call, with the variable unchanged, reports the same three ICEs and installs no more.
TEST_F(SimInstall, EnvironmentInstallsOncePerProcess) {
  ASSERT_TRUE(morvid::platform::SetEnv(simice::kEnvironmentVariable, "count=3,boot=1"));
  const simice::InstallResult first = simice::InstallFromEnvironment();
  ASSERT_TRUE(first.ok) << first.error;
  EXPECT_EQ(first.iceCount, 3u);
  EXPECT_TRUE(simice::IceAt(0)->InBootMode());
  const simice::InstallResult again = simice::InstallFromEnvironment();
  EXPECT_EQ(again.iceCount, 3u);
  EXPECT_EQ(simice::IceCount(), 3u);

  // After UninstallAll the variable is read again, so the invalid count is now parsed and refused.
  simice::UninstallAll();
  ASSERT_TRUE(morvid::platform::SetEnv(simice::kEnvironmentVariable, "count=many"));
  const simice::InstallResult refused = simice::InstallFromEnvironment();
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.error, "MORVID_SIM: count=many: expected a whole number from 1 to 32");
  EXPECT_EQ(simice::IceCount(), 0u);
  // The request is cleared so that later tests in this process find no request.
  morvid::platform::SetEnv(simice::kEnvironmentVariable, "");
}

}  // namespace
