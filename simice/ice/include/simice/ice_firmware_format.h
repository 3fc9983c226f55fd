// The ICE firmware file the simulated ICE's boot loader accepts, and the one
// conf/ZuvoIce.bin holds.
//
// Layout (multi-byte fields big-endian):
//   0..3   magic "ZVIC"
//   4..5   format version (1)
//   6..7   reserved, 0
//   8..11  payload length in bytes
//   12..13 CRC-16 of the payload (the simulator's Crc16: polynomial 0x1021,
//          initial value 0xFFFF, no final inversion)
//   14..15 reserved, 0
//   16..   the payload
// The file is written into the ICE's storage from address kFirmwareAddress,
// one 512-byte sector after the other (the last one zero-padded), and started
// by a jump to that address.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace simice::firmware {

constexpr std::array<std::uint8_t, 4> kMagic = {'Z', 'V', 'I', 'C'};
constexpr std::uint16_t kFormatVersion = 1;

constexpr std::size_t kMagicAt = 0;
constexpr std::size_t kVersionAt = 4;
constexpr std::size_t kReservedAt = 6;
constexpr std::size_t kPayloadLengthAt = 8;
constexpr std::size_t kPayloadCrcAt = 12;
constexpr std::size_t kReservedTailAt = 14;
constexpr std::size_t kHeaderSize = 16;

// Where the firmware lives in the ICE's storage and where a jump starts it.
constexpr std::uint32_t kFirmwareAddress = 0;

// The firmware shipped as conf/ZuvoIce.bin: 9000 bytes, 18 sectors.
constexpr std::uint32_t kShippedFileSize = 9000;
constexpr std::uint32_t kShippedPayloadLength = kShippedFileSize - kHeaderSize;
constexpr std::uint32_t kShippedPayloadSeed = 0x5A17C0DE;

enum class Verdict : std::uint8_t {
  kValid,
  kTooShort,      // fewer bytes than the header, or than the header's payload length
  kBadMagic,
  kBadVersion,
  kBadReserved,
  kBadCrc,
};

// What a byte run starting with a firmware file holds; `available` may
// exceed the file (the padding of its last sector). On kValid, *fileSize is
// the header plus the payload.
Verdict CheckFirmware(const std::uint8_t* bytes, std::size_t available, std::size_t* fileSize);
const char* DescribeVerdict(Verdict verdict);

// A firmware file around `payload`.
std::vector<std::uint8_t> BuildFirmware(const std::vector<std::uint8_t>& payload);

// The payload of the shipped firmware: a xorshift32 stream from `seed`.
std::vector<std::uint8_t> ShippedPayload(std::uint32_t length = kShippedPayloadLength,
                                         std::uint32_t seed = kShippedPayloadSeed);

}  // namespace simice::firmware
