// The command block as the simulated ICE decodes it: byte positions, opcodes,
// sub-operations and the values the fields carry. The simulator keeps its own
// copy of these numbers so that a mistake in the driver's block builder shows
// up as a refused command instead of being mirrored.
#pragma once
#include <cstddef>
#include <cstdint>

namespace simice::cdb {

constexpr std::size_t kLength = 16;

// Byte positions.
constexpr std::size_t kOpcode = 0;
constexpr std::size_t kSubOperation = 1;
constexpr std::size_t kAddress = 2;       // 2..5, big-endian
constexpr std::size_t kAddress16 = 4;     // 4..5, big-endian
constexpr std::size_t kTypeOrCode = 6;    // memory type, transfer mode, entry code, chip-type code
constexpr std::size_t kCount = 7;         // 7..8 payload bytes (firmware transfers), or two parameters
constexpr std::size_t kParamHigh = 7;
constexpr std::size_t kParamLow = 8;
constexpr std::size_t kByteSpace = 9;
constexpr std::size_t kTotalSectors = 10;  // 10..13, boot-loader writes
constexpr std::size_t kSignature = 14;     // 14..15

constexpr std::uint8_t kSignature0 = 0x47;  // "G"
constexpr std::uint8_t kSignature1 = 0x50;  // "P"

namespace opcode {
constexpr std::uint8_t kFirmware = 0xFD;
constexpr std::uint8_t kBootLoader = 0xFF;
constexpr std::uint8_t kDeviceKind = 0xF0;
}  // namespace opcode

namespace subop {
constexpr std::uint8_t kControl = 0x00;
constexpr std::uint8_t kDeviceKindQuery = 0x01;
constexpr std::uint8_t kBreakpoint = 0x01;
constexpr std::uint8_t kFlashCrc = 0x02;
constexpr std::uint8_t kStatus = 0x03;
constexpr std::uint8_t kByteRead = 0x04;
constexpr std::uint8_t kByteWrite = 0x05;
constexpr std::uint8_t kErase = 0x20;
constexpr std::uint8_t kSectorRead = 0x28;
constexpr std::uint8_t kSectorWrite = 0x2A;
constexpr std::uint8_t kReset = 0xFF;
constexpr std::uint8_t kResetAlternate = 0xFE;
constexpr std::uint8_t kEntryOrJump = 0xFF;
}  // namespace subop

// Byte access: byte 6 is always this, byte 8 the count (one byte).
constexpr std::uint8_t kByteAccessType = 0x13;
constexpr std::uint8_t kByteAccessCount = 0x01;
// Byte 9 of byte access: which space the address names.
constexpr std::uint8_t kSpaceIdentity = 0x01;  // 8-bit identity and control page
constexpr std::uint8_t kSpaceConfig = 0x04;    // configuration registers 0x401C-0x401F
constexpr std::uint8_t kSpaceRegister = 0x13;  // 16-bit target registers

// Byte 6 of the boot loader's sector transfers: which part of the ICE's
// storage the transfer is for (the chip-type codes of the tool
// configuration's [ChipType] list).
constexpr std::uint8_t kCodeIceStorage = 0x13;   // storage reads and plain storage writes
constexpr std::uint8_t kCodeIceFirmware = 0x15;  // the firmware file, written with FD 2A

// Byte 6 of an erase: the memory erased.
constexpr std::uint8_t kEraseCodeFlash = 0x05;

constexpr std::uint32_t kSectorSize = 512;
constexpr std::uint32_t kFlashCrcSectorSize = 128;
constexpr std::uint32_t kRegisterValueBytes = 4;  // boot-mode register write

inline std::uint32_t Load32(const std::uint8_t* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) << 24 | static_cast<std::uint32_t>(bytes[1]) << 16 |
         static_cast<std::uint32_t>(bytes[2]) << 8 | bytes[3];
}
inline std::uint16_t Load16(const std::uint8_t* bytes) {
  return static_cast<std::uint16_t>(bytes[0] << 8 | bytes[1]);
}

}  // namespace simice::cdb
