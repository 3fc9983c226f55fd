// The DeviceIoControl backend, with the call replaced: the request bytes it
// builds (at the documented offsets for this build's pointer size), the
// control codes and buffer sizes, and how the completed record is read back.
// Offsets here are written out as numbers on purpose, independent of the
// backend's own record declarations.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "morvid/platform/scsi_port.h"
#include "scsi_port_windows_hook.h"

namespace {

using morvid::platform::ScsiDirection;
using morvid::platform::ScsiOutcome;
using morvid::platform::ScsiPort;
using morvid::platform::ScsiRequest;
using morvid::platform::ScsiVariant;

// Checks the DeviceIoControl backend with FakeIoctl installed through
// SetDeviceIoControlHookForTest, and the port opened on an empty temporary file. FakeIoctl records
// the control code, the buffer sizes and the request bytes. It then fills in place the status,
// sense length, transfer length and sense of the returned record, and for reads its data phase.
// The offset constants locate fields for the current pointer size, and At reads a value at any
// offset. Tests compare those bytes with the ScsiRequest sent, and the ScsiOutcome with the
// driver's answer.
constexpr bool k64 = sizeof(void*) == 8;
// SCSI_PASS_THROUGH / _DIRECT fields.
constexpr size_t kLength = 0, kStatus = 2, kPathId = 3, kTargetId = 4, kLun = 5, kCdbLength = 6, kSenseLength = 7,
                 kDataIn = 8, kTransferLength = 12, kTimeout = 16;
// The data buffer field is pointer-sized: an offset in the buffered form and an address in the
// direct form. It and every field after it therefore shift between builds.
constexpr size_t kDataBufferField = k64 ? 24 : 20;
constexpr size_t kSenseOffsetField = k64 ? 32 : 24;
constexpr size_t kCdbField = k64 ? 36 : 28;
constexpr uint32_t kRecordSize = k64 ? 56 : 44;
// The wrappers around the record.
constexpr uint32_t kSenseArea = k64 ? 60 : 48;
// The sense area starts 4 bytes past the record and spans 32 bytes up to the data area in both
// builds; the buffered form's data follows it.
constexpr uint32_t kDataArea = k64 ? 92 : 80;
// This is the whole size of the direct form's request, whose data stays in the caller's buffer.
constexpr uint32_t kDirectSize = k64 ? 128 : 112;

template <typename T>
T At(const std::vector<uint8_t>& bytes, size_t offset) {
  // memcpy avoids reading a possibly misaligned value straight out of the byte vector.
  T value{};
  std::memcpy(&value, bytes.data() + offset, sizeof value);
  return value;
}

// What the fake driver saw, and what it answers.
struct Driver {
  DWORD code = 0;
  DWORD inSize = 0;
  DWORD outSize = 0;
  bool sameBuffer = false;
  std::vector<uint8_t> input;  // the request bytes as sent
  BOOL result = TRUE;
  DWORD error = 0;
  uint8_t status = 0;
  std::vector<uint8_t> sense;
  uint8_t senseLength = 24;
  uint32_t transferred = 0;
  uint8_t fill = 0;  // byte written into the data phase of a read
};
Driver g_driver;

BOOL FakeIoctl(HANDLE, DWORD code, void* in, DWORD inSize, void* out, DWORD outSize, DWORD* returned) {
  g_driver.code = code;
  g_driver.inSize = inSize;
  g_driver.outSize = outSize;
  // The backend is expected to pass one buffer as both input and output.
  g_driver.sameBuffer = in == out;
  const auto* bytes = static_cast<const uint8_t*>(in);
  g_driver.input.assign(bytes, bytes + inSize);
  if (!g_driver.result) {
    SetLastError(g_driver.error);
    return FALSE;
  }
  auto* record = static_cast<uint8_t*>(out);
  record[kStatus] = g_driver.status;
  record[kSenseLength] = g_driver.senseLength;
  std::memcpy(record + kTransferLength, &g_driver.transferred, sizeof(uint32_t));
  uint32_t senseOffset = 0;
  // The sense offset is read from the record itself, so the fake writes sense wherever the backend
  // pointed.
  std::memcpy(&senseOffset, record + kSenseOffsetField, sizeof senseOffset);
  if (!g_driver.sense.empty()) std::memcpy(record + senseOffset, g_driver.sense.data(), g_driver.sense.size());
  // The data phase is written only for a read. Under the buffered code the field holds an offset
  // from the record start; otherwise it holds a pointer to the caller's buffer.
  if (record[kDataIn] == 1 && g_driver.transferred != 0) {
    uint8_t* data = nullptr;
    if (code == 0x4D004) {
      uintptr_t dataOffset = 0;
      std::memcpy(&dataOffset, record + kDataBufferField, sizeof dataOffset);
      data = record + dataOffset;
    } else {
      std::memcpy(&data, record + kDataBufferField, sizeof data);
    }
    std::memset(data, g_driver.fill, g_driver.transferred);
  }
  *returned = outSize;
  return TRUE;
}

class WindowsPortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_driver = Driver{};
    // Any existing file opens with the disk's access and sharing.
    char folder[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, folder);
    // The process id in the name keeps concurrent test runs from sharing a file.
    path_ = std::string(folder) + "morvid_scsiport_" + std::to_string(GetCurrentProcessId()) + ".bin";
    std::FILE* file = std::fopen(path_.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    previous_ = morvid::platform::SetDeviceIoControlHookForTest(&FakeIoctl);
    uint32_t error = 0;
    port_ = morvid::platform::OpenOsScsiPort(path_, &error);
    ASSERT_NE(port_, nullptr) << error;
  }
  void TearDown() override {
    // Closing the port first releases its handle on the file before DeleteFileA runs.
    port_.reset();
    morvid::platform::SetDeviceIoControlHookForTest(previous_);
    DeleteFileA(path_.c_str());
  }

  ScsiOutcome Send(ScsiDirection direction, uint32_t length, ScsiVariant variant) {
    buffer_.resize(length);
    // The i*7 pattern makes bytes the fake did not overwrite recognisable.
    for (uint32_t i = 0; i < length; ++i) buffer_[i] = static_cast<uint8_t>(i * 7);
    ScsiRequest request;
    request.cdb = cdb_;
    request.cdbLength = sizeof cdb_;
    request.direction = direction;
    request.data = buffer_.data();
    request.dataLength = length;
    request.timeoutSeconds = 2;
    request.variant = variant;
    return port_->Execute(request);
  }

  void ExpectCommonFields(uint8_t dataIn, uint32_t length) {
    const std::vector<uint8_t>& in = g_driver.input;
    ASSERT_GE(in.size(), kRecordSize);
    EXPECT_EQ(At<uint16_t>(in, kLength), kRecordSize);
    EXPECT_EQ(in[kStatus], 0);
    EXPECT_EQ(in[kCdbLength], 16);
    EXPECT_EQ(in[kSenseLength], 24);
    EXPECT_EQ(in[kDataIn], dataIn);
    // Bytes 9 to 11 lie between the direction byte and the transfer length at offset 12 and must
    // be zero.
    EXPECT_EQ(in[9] | in[10] | in[11], 0) << "alignment bytes are zero";
    EXPECT_EQ(At<uint32_t>(in, kTransferLength), length);
    EXPECT_EQ(At<uint32_t>(in, kTimeout), 2u);
    EXPECT_EQ(0, std::memcmp(in.data() + kCdbField, cdb_, sizeof cdb_));
    EXPECT_TRUE(g_driver.sameBuffer);
  }

  uint8_t cdb_[16] = {0xFD, 0x28, 0, 0, 0x10, 0, 0, 0, 0, 0, 0x13, 0, 0x02, 0, 0x47, 0x50};
  std::vector<uint8_t> buffer_;
  std::string path_;
  std::unique_ptr<ScsiPort> port_;
  morvid::platform::DeviceIoControlHook previous_ = nullptr;
};

TEST_F(WindowsPortTest, BufferedReadRequest) {
  g_driver.transferred = 100;
  g_driver.fill = 0xC3;
  const ScsiOutcome outcome = Send(ScsiDirection::kFromDevice, 512, ScsiVariant::kBuffered);

  // 0x4D004 is the code the backend uses for the buffered form, and 0x4D014 the one for the direct
  // form.
  EXPECT_EQ(g_driver.code, 0x4D004u);
  // A buffered read sends only the record but receives the record plus the data area: kDataArea +
  // 512 bytes.
  EXPECT_EQ(g_driver.inSize, kRecordSize);
  EXPECT_EQ(g_driver.outSize, kDataArea + 512);
  ExpectCommonFields(1, 512);
  const std::vector<uint8_t>& in = g_driver.input;
  // The buffered form sets path, target and lun to 0, while the direct form below sets all three
  // to 0xFF.
  EXPECT_EQ(in[kPathId] | in[kTargetId] | in[kLun], 0);
  EXPECT_EQ(At<uintptr_t>(in, kDataBufferField), kDataArea);
  EXPECT_EQ(At<uint32_t>(in, kSenseOffsetField), kSenseArea);

  ASSERT_TRUE(outcome.osCallSucceeded);
  EXPECT_EQ(outcome.transferred, 100u);
  EXPECT_EQ(buffer_[0], 0xC3);
  EXPECT_EQ(buffer_[99], 0xC3);
  // Index 100 keeps its pattern value 100 * 7 = 700, which is 188 as a byte.
  EXPECT_EQ(buffer_[100], static_cast<uint8_t>(100 * 7)) << "only the received bytes are copied back";
}

TEST_F(WindowsPortTest, BufferedWriteCarriesTheData) {
  Send(ScsiDirection::kToDevice, 100, ScsiVariant::kBuffered);
  EXPECT_EQ(g_driver.code, 0x4D004u);
  // A write carries its data inside the request, so both sizes are kDataArea + 100.
  EXPECT_EQ(g_driver.inSize, kDataArea + 100);
  EXPECT_EQ(g_driver.outSize, kDataArea + 100);
  ExpectCommonFields(0, 100);
  EXPECT_EQ(0, std::memcmp(g_driver.input.data() + kDataArea, buffer_.data(), 100));
}

TEST_F(WindowsPortTest, DirectRequestPointsAtTheCallersBuffer) {
  g_driver.transferred = 20000;
  g_driver.fill = 0x5E;
  const ScsiOutcome outcome = Send(ScsiDirection::kFromDevice, 20000, ScsiVariant::kDirect);
  EXPECT_EQ(g_driver.code, 0x4D014u);
  EXPECT_EQ(g_driver.inSize, kDirectSize);
  EXPECT_EQ(g_driver.outSize, kDirectSize);
  ExpectCommonFields(1, 20000);
  const std::vector<uint8_t>& in = g_driver.input;
  EXPECT_EQ(in[kPathId], 0xFF);
  EXPECT_EQ(in[kTargetId], 0xFF);
  EXPECT_EQ(in[kLun], 0xFF);
  EXPECT_EQ(At<uint8_t*>(in, kDataBufferField), buffer_.data());
  EXPECT_EQ(At<uint32_t>(in, kSenseOffsetField), kSenseArea);
  ASSERT_TRUE(outcome.osCallSucceeded);
  EXPECT_EQ(outcome.transferred, 20000u);
  EXPECT_EQ(buffer_[19999], 0x5E);
}

// 16384 bytes is the most the buffered form carries; one byte more switches to the direct code
// even though buffered was asked for.
TEST_F(WindowsPortTest, BufferedRequestTooLongForItsAreaGoesDirect) {
  Send(ScsiDirection::kToDevice, 16385, ScsiVariant::kBuffered);
  EXPECT_EQ(g_driver.code, 0x4D014u);
  Send(ScsiDirection::kToDevice, 16384, ScsiVariant::kBuffered);
  EXPECT_EQ(g_driver.code, 0x4D004u);
  EXPECT_EQ(g_driver.inSize, kDataArea + 16384);
}

TEST_F(WindowsPortTest, CompletionStatusAndSense) {
  for (ScsiVariant variant : {ScsiVariant::kBuffered, ScsiVariant::kDirect}) {
    g_driver.status = 0x02;
    g_driver.sense = {0x70, 0, 0x05, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x24, 0x00};
    g_driver.senseLength = 14;
    g_driver.transferred = 0;
    const ScsiOutcome outcome = Send(ScsiDirection::kFromDevice, 512, variant);
    ASSERT_TRUE(outcome.osCallSucceeded);
    EXPECT_EQ(outcome.scsiStatus, 0x02);
    EXPECT_EQ(outcome.senseLength, 14);
    EXPECT_EQ(outcome.sense[2], 0x05);
    EXPECT_EQ(outcome.sense[12], 0x24);
    EXPECT_EQ(outcome.transferred, 0u);
  }
  g_driver.transferred = 4096;  // more than asked for: never more than the caller's room
  EXPECT_EQ(Send(ScsiDirection::kFromDevice, 512, ScsiVariant::kBuffered).transferred, 512u);
}

TEST_F(WindowsPortTest, RefusedCallReportsTheLastError) {
  // A failed call sets the last error, which the outcome must report as osError.
  g_driver.result = FALSE;
  g_driver.error = ERROR_SEM_TIMEOUT;
  const ScsiOutcome outcome = Send(ScsiDirection::kFromDevice, 512, ScsiVariant::kBuffered);
  EXPECT_FALSE(outcome.osCallSucceeded);
  EXPECT_EQ(outcome.osError, static_cast<uint32_t>(ERROR_SEM_TIMEOUT));
}

// A missing folder, rather than just a missing file, gives ERROR_PATH_NOT_FOUND.
TEST(WindowsPortOpen, MissingVolumeReportsTheError) {
  uint32_t error = 0;
  EXPECT_EQ(morvid::platform::OpenOsScsiPort("C:\\no-such-morvid-folder\\disk", &error), nullptr);
  EXPECT_EQ(error, static_cast<uint32_t>(ERROR_PATH_NOT_FOUND));
}

}  // namespace
