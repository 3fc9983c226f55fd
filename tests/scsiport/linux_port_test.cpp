// The SG_IO backend, with the ioctl replaced: what it puts in sg_io_hdr and
// how it maps what the driver returns. The port is opened on /dev/null, a
// node every Linux system has that opens read-write.
#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#include "morvid/platform/scsi_port.h"
#include "scsi_port_linux_hook.h"

namespace {

using morvid::platform::ScsiDirection;
using morvid::platform::ScsiOutcome;
using morvid::platform::ScsiPort;
using morvid::platform::ScsiRequest;

// What the fake driver saw, and what it answers.
struct Driver {
  // Checks the SG_IO backend with FakeSgIo installed as the ioctl through SetSgIoctlHookForTest,
  // so no device is needed. FakeSgIo copies the header and command bytes the backend built into
  // g_driver. It then writes back the status fields, residual count and sense that the test placed
  // there. The fixture resets g_driver, installs the hook, opens the port and restores the
  // previous hook at teardown, while Send runs one request through Execute. Tests then compare the
  // recorded header with the request and the ScsiOutcome with the driver's answer.
  sg_io_hdr_t seen{};
  std::vector<uint8_t> cdbSeen;
  int result = 0;
  int error = 0;
  unsigned char status = 0;
  unsigned char maskedStatus = 0;
  unsigned short hostStatus = 0;
  unsigned short driverStatus = 0;
  int resid = 0;
  std::vector<uint8_t> sense;
  unsigned char senseWritten = 0;
};
// This is global because the hook is a plain function with no context argument; FakeSgIo and the
// tests meet here.
Driver g_driver;

int FakeSgIo(int, sg_io_hdr_t* header) {
  g_driver.seen = *header;
  g_driver.cdbSeen.assign(header->cmdp, header->cmdp + header->cmd_len);
  // A negative result simulates a failed ioctl: errno is set from error, which may be 0, and
  // nothing is written back into the header.
  if (g_driver.result < 0) {
    errno = g_driver.error;
    return -1;
  }
  header->status = g_driver.status;
  header->masked_status = g_driver.maskedStatus;
  header->host_status = g_driver.hostStatus;
  header->driver_status = g_driver.driverStatus;
  header->resid = g_driver.resid;
  if (!g_driver.sense.empty()) {
    // Sense is copied no further than mx_sb_len, the room the backend offered. sb_len_wr is still
    // reported exactly as given, so a test can claim more than was written.
    std::memcpy(header->sbp, g_driver.sense.data(), std::min<size_t>(g_driver.sense.size(), header->mx_sb_len));
  }
  header->sb_len_wr = g_driver.senseWritten;
  return 0;
}

class LinuxPortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Resetting here keeps one test's driver answers from leaking into the next.
    g_driver = Driver{};
    previous_ = morvid::platform::SetSgIoctlHookForTest(&FakeSgIo);
    uint32_t error = 0;
    port_ = morvid::platform::OpenOsScsiPort("/dev/null", &error);
    ASSERT_NE(port_, nullptr) << error;
  }
  void TearDown() override { morvid::platform::SetSgIoctlHookForTest(previous_); }

  ScsiOutcome Send(ScsiDirection direction, uint32_t length, uint32_t timeout = 2) {
    buffer_.assign(length, 0xA5);
    ScsiRequest request;
    request.cdb = cdb_;
    request.cdbLength = sizeof cdb_;
    request.direction = direction;
    request.data = buffer_.data();
    request.dataLength = length;
    // The value is in seconds, while the header carries milliseconds, so 2 must arrive as 2000.
    request.timeoutSeconds = timeout;
    return port_->Execute(request);
  }

  uint8_t cdb_[16] = {0xFD, 0x28, 0, 0, 0x10, 0, 0, 0, 0, 0, 0x13, 0, 0x02, 0, 0x47, 0x50};
  std::vector<uint8_t> buffer_;
  std::unique_ptr<ScsiPort> port_;
  morvid::platform::SgIoctlHook previous_ = nullptr;
};

TEST_F(LinuxPortTest, BuildsTheSgRequest) {
  struct Case {
    ScsiDirection direction;
    uint32_t length;
    int expectedDirection;
  };
  for (const Case& c : {Case{ScsiDirection::kFromDevice, 512, SG_DXFER_FROM_DEV},
                        Case{ScsiDirection::kToDevice, 64, SG_DXFER_TO_DEV},
                        Case{ScsiDirection::kFromDevice, 0, SG_DXFER_NONE},
                        Case{ScsiDirection::kToDevice, 0, SG_DXFER_NONE}}) {
    Send(c.direction, c.length);
    const sg_io_hdr_t& seen = g_driver.seen;
    EXPECT_EQ(seen.interface_id, 'S');
    EXPECT_EQ(seen.dxfer_direction, c.expectedDirection) << c.length;
    EXPECT_EQ(seen.cmd_len, 16);
    EXPECT_EQ(g_driver.cdbSeen, std::vector<uint8_t>(std::begin(cdb_), std::end(cdb_)));
    // The backend offers 24 bytes of sense room on every request.
    EXPECT_EQ(seen.mx_sb_len, 24);
    EXPECT_NE(seen.sbp, nullptr);
    EXPECT_EQ(seen.dxfer_len, c.length);
    if (c.length != 0) {
      EXPECT_EQ(seen.dxferp, buffer_.data());
    }
    EXPECT_EQ(seen.timeout, 2000u);
  }
  // 0xFFFFFFFF seconds times 1000 does not fit, so the header value is expected to be clamped at
  // UINT_MAX.
  Send(ScsiDirection::kFromDevice, 16, 0xFFFFFFFFu);
  EXPECT_EQ(g_driver.seen.timeout, UINT_MAX) << "a long time-out saturates instead of wrapping";
}

struct MappingCase {
  const char* what;
  int result;
  int error;
  unsigned char status;
  unsigned char maskedStatus;
  unsigned short hostStatus;
  unsigned short driverStatus;
  bool succeeded;
  uint32_t osError;
  uint8_t scsiStatus;
};

// Reuses the fixture's hook and port, with one MappingCase per run.
class LinuxPortMapping : public LinuxPortTest, public ::testing::WithParamInterface<MappingCase> {};

TEST_P(LinuxPortMapping, MapsTheDriverVerdict) {
  const MappingCase& c = GetParam();
  g_driver.result = c.result;
  g_driver.error = c.error;
  g_driver.status = c.status;
  g_driver.maskedStatus = c.maskedStatus;
  g_driver.hostStatus = c.hostStatus;
  g_driver.driverStatus = c.driverStatus;
  const ScsiOutcome outcome = Send(ScsiDirection::kFromDevice, 512);
  EXPECT_EQ(outcome.osCallSucceeded, c.succeeded) << c.what;
  // scsiStatus is checked only when the call succeeded, and osError only when it failed.
  if (c.succeeded) {
    EXPECT_EQ(outcome.scsiStatus, c.scsiStatus) << c.what;
  } else {
    EXPECT_EQ(outcome.osError, c.osError) << c.what;
  }
}

// A failed ioctl passes its errno through, or EIO when errno is 0. Host status 0x03 and driver
// status 0x06 map to ETIMEDOUT, and the other host or driver failures map to EIO. A check
// condition that arrives with driver status 0x08 still counts as a successful call. When status is
// 0, the masked status is shifted left one bit, so 0x01 gives 0x02.
INSTANTIATE_TEST_SUITE_P(
    Verdicts, LinuxPortMapping,
    ::testing::Values(MappingCase{"good", 0, 0, 0, 0, 0, 0, true, 0, 0},
                      MappingCase{"ioctl refused", -1, EBUSY, 0, 0, 0, 0, false, EBUSY, 0},
                      MappingCase{"ioctl failed without errno", -1, 0, 0, 0, 0, 0, false, EIO, 0},
                      MappingCase{"adapter time-out", 0, 0, 0, 0, 0x03, 0, false, ETIMEDOUT, 0},
                      MappingCase{"no connection", 0, 0, 0, 0, 0x01, 0, false, EIO, 0},
                      MappingCase{"driver time-out", 0, 0, 0, 0, 0, 0x06, false, ETIMEDOUT, 0},
                      MappingCase{"driver error", 0, 0, 0, 0, 0, 0x04, false, EIO, 0},
                      MappingCase{"check condition with sense", 0, 0, 0x02, 0x01, 0, 0x08, true, 0, 0x02},
                      MappingCase{"busy", 0, 0, 0x08, 0x04, 0, 0, true, 0, 0x08},
                      MappingCase{"only the shifted status", 0, 0, 0, 0x01, 0, 0, true, 0, 0x02}),
    [](const auto& info) {
      // Turns each case description into a test name, since gtest parameter names allow only
      // letters, digits and underscores.
      std::string name = info.param.what;
      for (char& ch : name) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
      return name;
    });

TEST_F(LinuxPortTest, SenseAndTransferredLength) {
  g_driver.status = 0x02;
  g_driver.driverStatus = 0x08;
  g_driver.sense = {0x70, 0, 0x05, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x24, 0x00};
  g_driver.senseWritten = static_cast<unsigned char>(g_driver.sense.size());
  // The transferred count is the requested length minus resid: 512 - 12 = 500.
  g_driver.resid = 12;
  ScsiOutcome outcome = Send(ScsiDirection::kFromDevice, 512);
  ASSERT_TRUE(outcome.osCallSucceeded);
  EXPECT_EQ(outcome.senseLength, 14);
  EXPECT_EQ(outcome.sense[2], 0x05);
  EXPECT_EQ(outcome.sense[12], 0x24);
  EXPECT_EQ(outcome.transferred, 500u);

  struct Case {
    int resid;
    uint32_t transferred;
  };
  // A resid larger than the length clamps the count to 0, and a negative resid leaves the full
  // 512.
  for (const Case& c : {Case{0, 512}, Case{512, 0}, Case{9999, 0}, Case{-5, 512}}) {
    g_driver.resid = c.resid;
    EXPECT_EQ(Send(ScsiDirection::kFromDevice, 512).transferred, c.transferred) << c.resid;
  }

  g_driver.senseWritten = 200;  // a driver claiming more than the room given
  EXPECT_EQ(Send(ScsiDirection::kFromDevice, 512).senseLength, morvid::platform::kSenseBytes);
}

// A missing node yields no port and reports errno through the out parameter.
TEST(LinuxPortOpen, MissingNodeReportsErrno) {
  uint32_t error = 0;
  EXPECT_EQ(morvid::platform::OpenOsScsiPort("/dev/no-such-sg-node", &error), nullptr);
  EXPECT_EQ(error, static_cast<uint32_t>(ENOENT));
}

}  // namespace
