/*
 * Computes a 16-bit CRC one bit at a time, most significant bit first, with no table and no final
 * XOR. Passing an earlier result as crc continues the same checksum over split data.
 */
#include "simice/sim_crc16.h"

namespace simice {
namespace {
constexpr std::uint16_t kPolynomial = 0x1021;
constexpr std::uint16_t kTopBit = 0x8000;
}  // namespace

std::uint16_t Crc16(const std::uint8_t* data, std::size_t length, std::uint16_t crc) {
  for (std::size_t i = 0; i < length; ++i) {
    // Each byte enters the top eight bits. Each of its eight shifts XORs in the polynomial when
    // the bit shifted out was set.
    crc = static_cast<std::uint16_t>(crc ^ (data[i] << 8));
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & kTopBit) != 0 ? static_cast<std::uint16_t>((crc << 1) ^ kPolynomial)
                                 : static_cast<std::uint16_t>(crc << 1);
    }
  }
  return crc;
}

}  // namespace simice
