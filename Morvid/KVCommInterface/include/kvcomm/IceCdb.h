// The 16-byte vendor SCSI command block of the ICE and the one builder every
// command goes through. Unnamed bytes stay 0; bytes 14..15 always carry the
// "G" "P" signature.
#pragma once
#include <array>
#include <cstdint>

namespace kvcomm {

constexpr uint8_t kIceCdbLength = 16;

// Byte offsets of the block's fields.
namespace cdb_field {
constexpr int kOpcode = 0;
constexpr int kSubOperation = 1;
constexpr int kAddress = 2;        // 2..5, big-endian 32-bit
constexpr int kAddress16 = 4;      // 4..5, big-endian 16-bit
constexpr int kTypeOrCode = 6;     // memory type, transfer mode, entry code or chip-type code
constexpr int kParam = 7;          // 7..8: payload count (big-endian) or two single-byte parameters
constexpr int kParamLow = 8;
constexpr int kByteSpace = 9;
constexpr int kTotalSectors = 10;  // 10..13, big-endian 32-bit
constexpr int kSignature = 14;     // 14..15
}  // namespace cdb_field

constexpr uint8_t kSignature0 = 0x47;  // "G"
constexpr uint8_t kSignature1 = 0x50;  // "P"

namespace opcode {
constexpr uint8_t kFirmware = 0xFD;
constexpr uint8_t kBootLoader = 0xFF;
constexpr uint8_t kDeviceKind = 0xF0;
}  // namespace opcode

namespace subop {
constexpr uint8_t kControl = 0x00;
constexpr uint8_t kDeviceKindQuery = 0x01;  // with opcode kDeviceKind
constexpr uint8_t kBreakpoint = 0x01;
constexpr uint8_t kFlashCrc = 0x02;
constexpr uint8_t kStatus = 0x03;
constexpr uint8_t kByteRead = 0x04;
constexpr uint8_t kByteWrite = 0x05;
constexpr uint8_t kErase = 0x20;
constexpr uint8_t kSectorRead = 0x28;
constexpr uint8_t kSectorWrite = 0x2A;
constexpr uint8_t kReset = 0xFF;           // with opcode kFirmware
constexpr uint8_t kResetAlternate = 0xFE;  // with opcode kFirmware
constexpr uint8_t kEntryOrJump = 0xFF;     // with opcode kBootLoader
}  // namespace subop

struct IceCdb {
  std::array<uint8_t, kIceCdbLength> bytes{};

  const uint8_t* data() const { return bytes.data(); }
  uint8_t operator[](int index) const { return bytes[static_cast<std::size_t>(index)]; }
};

class IceCdbBuilder {
 public:
  IceCdbBuilder(uint8_t opcode, uint8_t subOperation);

  IceCdbBuilder& Address(uint32_t address);
  IceCdbBuilder& Address16(uint16_t address);
  IceCdbBuilder& TypeOrCode(uint8_t value);
  IceCdbBuilder& PayloadCount(uint16_t count);  // bytes 7..8
  IceCdbBuilder& Param(uint8_t value);          // byte 7
  IceCdbBuilder& ParamLow(uint8_t value);       // byte 8
  IceCdbBuilder& ByteSpace(uint8_t space);
  IceCdbBuilder& TotalSectors(uint32_t sectors);

  IceCdb Build() const { return cdb_; }

 private:
  IceCdb cdb_;
};

}  // namespace kvcomm
