// CRC-16 of the simulated ICE's flash checksum: polynomial 0x1021, most
// significant bit first, initial value 0xFFFF, no final inversion
// ("123456789" gives 0x29B1). The simulator's own copy, independent of the
// driver's.
#pragma once
#include <cstddef>
#include <cstdint>

namespace simice {

constexpr std::uint16_t kCrc16Initial = 0xFFFF;

std::uint16_t Crc16(const std::uint8_t* data, std::size_t length, std::uint16_t crc = kCrc16Initial);

}  // namespace simice
