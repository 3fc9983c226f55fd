// The per-device command log: file name, line layout, switch rules.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>

#include "channel_fixture.h"
#include "kvusb/C_KVUSBDeviceLog.h"
#include "kvusb/KVResult.h"

namespace kvusb_test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;

// Exercises the log on its own, with no device or disk, on the same hub 3 port 7 info.
class DeviceLogTest : public ::testing::Test {
 protected:
  DeviceLogTest() : folder_(FreshFolder("kvusb_log")), log_(MakeInfo("fake:log")) {}
  ~DeviceLogTest() override {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  std::string Folder() const { return (folder_ / "").string(); }
  std::filesystem::path File() const { return folder_ / "KVUSBLog-H3P7.txt"; }

  std::filesystem::path folder_;
  kvusb::C_KVUSBDeviceLog log_;
};

// LogCommand arguments go to the fields in order: Result 4, Timeout 2, Retry 1, IOErr 0x1F and
// SenseKey 0x52400, all printed in lowercase hex without leading zeros.
TEST_F(DeviceLogTest, CommandLineLayout) {
  ASSERT_EQ(log_.SetLogOption(1, Folder().c_str()), 1);
  EXPECT_EQ(log_.FilePath(), File().string());
  const auto cdb = Cdb(0xFD);
  ASSERT_EQ(log_.LogCommand("DoScsiCmdPassThrough", cdb.data(), 16, kvusb::kDirectionIn, 4, 2, 1, 0x1F, 0x52400),
            1);
  // A CDB length of 2 prints only the first two bytes, and the out direction prints (W) where in
  // prints (R).
  ASSERT_EQ(log_.LogCommand("DoScsiCmdPassThroughDirect", cdb.data(), 2, kvusb::kDirectionOut, 0, 10, 0, 0, 0), 1);
  ASSERT_EQ(log_.LogText("opened"), 1);

  const auto lines = ReadLines(File());
  ASSERT_THAT(lines, SizeIs(3));
  // Milliseconds have 2 or 3 digits because TimeText does not pad them to three.
  const std::string head = R"(^\[\d{4}/\d{2}/\d{2} (AM|PM) \d{2}:\d{2}:\d{2}:\d{2,3}\]\[TID:0x[0-9a-f]+,SN:ICE0001\])";
  EXPECT_TRUE(std::regex_search(
      lines[0], std::regex(head + R"(\[DoScsiCmdPassThrough\]\[Result:0x4,Timeout:2,Retry:1,IOErr:0x1f,)"
                                  R"(SenseKey:0x52400\] Data: \(R\) FD 28 00 01 02 03 00 00 00 00 13 00 02 00 47 50 $)")))
      << lines[0];
  EXPECT_TRUE(std::regex_search(
      lines[1], std::regex(head + R"(\[DoScsiCmdPassThroughDirect\]\[Result:0x0,Timeout:10,Retry:0,IOErr:0x0,)"
                                  R"(SenseKey:0x0\] Data: \(W\) FD 28 $)")))
      << lines[1];
  EXPECT_TRUE(std::regex_search(lines[2], std::regex(head + R"(\[opened\]$)"))) << lines[2];
}

// Hour 0 is shown as AM 00 rather than 12, hour 12 as PM 12 and hour 13 as PM 01.
TEST(DeviceLogTime, TwelveHourDial) {
  struct Case {
    int hour;
    const char* text;
  };
  for (const Case& c : {Case{0, "2024/03/05 AM 00:07:09:45"}, Case{11, "2024/03/05 AM 11:07:09:45"},
                        Case{12, "2024/03/05 PM 12:07:09:45"}, Case{13, "2024/03/05 PM 01:07:09:45"},
                        Case{23, "2024/03/05 PM 11:07:09:45"}}) {
    EXPECT_EQ(kvusb::C_KVUSBDeviceLog::TimeText({2024, 3, 5, c.hour, 7, 9, 45}), c.text);
  }
  // Milliseconds are printed as given: 45 gives :45 and 999 gives :999.
  EXPECT_EQ(kvusb::C_KVUSBDeviceLog::TimeText({2024, 12, 31, 9, 0, 0, 999}), "2024/12/31 AM 09:00:00:999");
}

TEST_F(DeviceLogTest, OffByDefaultWritesNothingAndCreatesNoFile) {
  EXPECT_FALSE(log_.IsOn());
  const auto cdb = Cdb(0xFD);
  // While the log is off both writers return 0 and touch no file.
  EXPECT_EQ(log_.LogCommand("DoScsiCmdPassThrough", cdb.data(), 16, kvusb::kDirectionIn, 0, 2, 0, 0, 0), 0);
  EXPECT_EQ(log_.LogText("x"), 0);
  // Turning logging off is accepted (1) even when it was never on.
  EXPECT_EQ(log_.SetLogOption(0, Folder().c_str()), 1);
  EXPECT_EQ(log_.LogText("x"), 0);
  EXPECT_FALSE(std::filesystem::exists(File()));
}

TEST_F(DeviceLogTest, SwitchingOnTruncatesOnceAndOffStopsWriting) {
  { std::ofstream(File()) << "stale line\n"; }
  ASSERT_EQ(log_.SetLogOption(1, Folder().c_str()), 1);
  EXPECT_THAT(ReadLines(File()), IsEmpty());
  ASSERT_EQ(log_.LogText("one"), 1);
  // Switching on again while already on keeps the file and its line.
  ASSERT_EQ(log_.SetLogOption(1, Folder().c_str()), 1);  // already on: the file is kept
  EXPECT_THAT(ReadLines(File()), SizeIs(1));
  ASSERT_EQ(log_.SetLogOption(0, Folder().c_str()), 1);
  EXPECT_EQ(log_.LogText("two"), 0);
  EXPECT_THAT(ReadLines(File()), SizeIs(1));
}

TEST_F(DeviceLogTest, RefusedSettings) {
  EXPECT_EQ(log_.SetLogOption(1, nullptr), 0);
  EXPECT_FALSE(log_.IsOn());

  // The folder path is built under the fresh folder but never created.
  const std::string missing = (folder_ / "no-such-folder" / "").string();
  EXPECT_EQ(log_.SetLogOption(1, missing.c_str()), 0);
  EXPECT_FALSE(log_.IsOn());
  EXPECT_EQ(log_.LogText("x"), 0);

  kvusb::C_KVUsbDeviceInfo serial = MakeInfo("fake:serial");
  serial.Data().deviceKind = kvusb::kDeviceKindSerialPort;
  kvusb::C_KVUSBDeviceLog serialLog(serial);
  // A serial-port device accepts the setting with 1 yet never turns on or creates its file.
  EXPECT_EQ(serialLog.SetLogOption(1, Folder().c_str()), 1);
  EXPECT_FALSE(serialLog.IsOn());
  EXPECT_FALSE(std::filesystem::exists(File()));
}

}  // namespace
}  // namespace kvusb_test
