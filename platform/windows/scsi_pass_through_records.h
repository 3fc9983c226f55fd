// The Windows SCSI pass-through request records, declared here with their
// documented layout (natural alignment; the pointer-sized field follows the
// build's pointer size), and the two request wrappers the backend sends:
// record, filler, sense area and, for the buffered form, the data area.
#pragma once
#include <cstddef>
#include <cstdint>

namespace morvid::platform::win {

constexpr uint32_t kIoctlScsiPassThrough = 0x4D004;        // IOCTL_SCSI_PASS_THROUGH
constexpr uint32_t kIoctlScsiPassThroughDirect = 0x4D014;  // IOCTL_SCSI_PASS_THROUGH_DIRECT

constexpr uint8_t kDataIn = 1;   // SCSI_IOCTL_DATA_IN: device to host
constexpr uint8_t kDataOut = 0;  // SCSI_IOCTL_DATA_OUT: host to device
constexpr uint8_t kAnyAddress = 0xFF;  // path, target and LUN of a direct request
constexpr size_t kCdbBytes = 16;
constexpr uint8_t kRequestedSenseBytes = 24;
constexpr size_t kBufferedDataBytes = 16384;  // the largest buffered transfer

// SCSI_PASS_THROUGH
struct ScsiPassThrough {
  uint16_t length;
  uint8_t scsiStatus;
  uint8_t pathId;
  uint8_t targetId;
  uint8_t lun;
  uint8_t cdbLength;
  uint8_t senseInfoLength;
  uint8_t dataIn;
  uint32_t dataTransferLength;
  uint32_t timeOutValue;
  uintptr_t dataBufferOffset;  // offset of the data area from the record's start
  uint32_t senseInfoOffset;    // offset of the sense area from the record's start
  uint8_t cdb[kCdbBytes];
};

// SCSI_PASS_THROUGH_DIRECT
struct ScsiPassThroughDirect {
  uint16_t length;
  uint8_t scsiStatus;
  uint8_t pathId;
  uint8_t targetId;
  uint8_t lun;
  uint8_t cdbLength;
  uint8_t senseInfoLength;
  uint8_t dataIn;
  uint32_t dataTransferLength;
  uint32_t timeOutValue;
  void* dataBuffer;  // the caller's buffer, used in place
  uint32_t senseInfoOffset;
  uint8_t cdb[kCdbBytes];
};

struct BufferedScsiRequest {
  ScsiPassThrough header;
  uint32_t filler;
  uint8_t sense[32];
  uint8_t data[kBufferedDataBytes];
};

struct DirectScsiRequest {
  ScsiPassThroughDirect header;
  uint32_t filler;
  uint8_t sense[64];
};

constexpr bool kPointer64 = sizeof(void*) == 8;

template <typename Record>
constexpr bool HasPassThroughLayout() {
  return offsetof(Record, length) == 0 && offsetof(Record, scsiStatus) == 2 && offsetof(Record, pathId) == 3 &&
         offsetof(Record, targetId) == 4 && offsetof(Record, lun) == 5 && offsetof(Record, cdbLength) == 6 &&
         offsetof(Record, senseInfoLength) == 7 && offsetof(Record, dataIn) == 8 &&
         offsetof(Record, dataTransferLength) == 12 && offsetof(Record, timeOutValue) == 16;
}

static_assert(HasPassThroughLayout<ScsiPassThrough>());
static_assert(HasPassThroughLayout<ScsiPassThroughDirect>());
static_assert(offsetof(ScsiPassThrough, dataBufferOffset) == (kPointer64 ? 24 : 20));
static_assert(offsetof(ScsiPassThrough, senseInfoOffset) == (kPointer64 ? 32 : 24));
static_assert(offsetof(ScsiPassThrough, cdb) == (kPointer64 ? 36 : 28));
static_assert(sizeof(ScsiPassThrough) == (kPointer64 ? 56 : 44));
static_assert(offsetof(ScsiPassThroughDirect, dataBuffer) == (kPointer64 ? 24 : 20));
static_assert(offsetof(ScsiPassThroughDirect, senseInfoOffset) == (kPointer64 ? 32 : 24));
static_assert(offsetof(ScsiPassThroughDirect, cdb) == (kPointer64 ? 36 : 28));
static_assert(sizeof(ScsiPassThroughDirect) == (kPointer64 ? 56 : 44));

static_assert(offsetof(BufferedScsiRequest, filler) == (kPointer64 ? 56 : 44));
static_assert(offsetof(BufferedScsiRequest, sense) == (kPointer64 ? 60 : 48));
static_assert(offsetof(BufferedScsiRequest, data) == (kPointer64 ? 92 : 80));
static_assert(sizeof(BufferedScsiRequest) == (kPointer64 ? 16480 : 16464));
static_assert(offsetof(DirectScsiRequest, sense) == (kPointer64 ? 60 : 48));
static_assert(sizeof(DirectScsiRequest) == (kPointer64 ? 128 : 112));

}  // namespace morvid::platform::win
