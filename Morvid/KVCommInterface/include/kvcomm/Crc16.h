// CRC-16 of program images and of the ICE's flash checksum: polynomial
// 0x1021, most significant bit first, no reflection, initial value 0xFFFF, no
// final inversion ("123456789" gives 0x29B1, "abc" gives 0x514A).
#pragma once
#include <cstddef>
#include <cstdint>

namespace kvcomm {

constexpr uint16_t kCrc16Initial = 0xFFFF;

// `crc` carries a running value, so a long image may be fed in pieces.
uint16_t Crc16(const uint8_t* data, std::size_t length, uint16_t crc = kCrc16Initial);

}  // namespace kvcomm
