// Table-driven CRC-16/CCITT-FALSE.
#include "hexloader/Crc16.h"

#include <array>

namespace hexloader {
namespace {

constexpr uint16_t kPolynomial = 0x1021;
constexpr uint16_t kInitialValue = 0xFFFF;
constexpr int kBitsPerByte = 8;
constexpr uint16_t kTopBit = 0x8000;

// Remainder of each possible leading byte, shifted through the polynomial.
constexpr std::array<uint16_t, 256> kTable = [] {
  // Each entry is the CRC remainder of its byte placed in the high eight bits and shifted through
  // the polynomial eight times.
  std::array<uint16_t, 256> table{};
  for (uint32_t byte = 0; byte < table.size(); ++byte) {
    uint16_t crc = static_cast<uint16_t>(byte << kBitsPerByte);
    for (int bit = 0; bit < kBitsPerByte; ++bit) {
      crc = (crc & kTopBit) ? static_cast<uint16_t>((crc << 1) ^ kPolynomial) : static_cast<uint16_t>(crc << 1);
    }
    table[byte] = crc;
  }
  return table;
}();

}  // namespace

// With length 0 no data is read and the result is 0xFFFF.
uint16_t Crc16CcittFalse(const uint8_t* data, std::size_t length) {
  uint16_t crc = kInitialValue;
  for (std::size_t i = 0; i < length; ++i) {
    // The CRC's top byte XOR the next data byte selects the remainder; the CRC's low byte moves up
    // to take its place.
    const uint8_t index = static_cast<uint8_t>((crc >> kBitsPerByte) ^ data[i]);
    crc = static_cast<uint16_t>((crc << kBitsPerByte) ^ kTable[index]);
  }
  return crc;
}

}  // namespace hexloader
