/*
 * Checks Crc16 against fixed check values and against a bit-at-a-time reference over a 32 KiB
 * buffer. It also checks that running the CRC in two pieces, with the first result passed back in
 * as the start value, gives the same value as one run over the whole buffer.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "kvcomm/Crc16.h"

namespace kvcomm {
namespace {

uint16_t Text(const char* text) { return Crc16(reinterpret_cast<const uint8_t*>(text), std::strlen(text)); }

// Reference: the bit-at-a-time definition, one data bit at a time from bit 7.
uint16_t BitwiseCrc(const std::vector<uint8_t>& data) {
  // Uses the same start value, 0xFFFF, and polynomial, 0x1021, that the table routine must
  // reproduce bit for bit.
  uint16_t crc = 0xFFFF;
  for (uint8_t byte : data) {
    for (int bit = 7; bit >= 0; --bit) {
      const uint16_t dataBit = static_cast<uint16_t>(((byte >> bit) & 1) << 15);
      crc = ((crc ^ dataBit) & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ 0x1021) : static_cast<uint16_t>(crc << 1);
    }
  }
  return crc;
}

TEST(Crc16, CheckValues) {
  EXPECT_EQ(Text("123456789"), 0x29B1);
  EXPECT_EQ(Text("abc"), 0x514A);
  EXPECT_EQ(Text(""), 0xFFFF);
}

TEST(Crc16, TableMatchesBitwiseDefinitionAndRunsInPieces) {
  std::vector<uint8_t> image(0x8000);
  uint32_t seed = 12345;
  for (auto& byte : image) {
    // A linear congruential generator gives the same pseudo-random image on every run; each byte
    // takes bits 16 to 23 of the seed.
    seed = seed * 1103515245u + 12345u;
    byte = static_cast<uint8_t>(seed >> 16);
  }
  const uint16_t whole = Crc16(image.data(), image.size());
  EXPECT_EQ(whole, BitwiseCrc(image));
  const uint16_t first = Crc16(image.data(), 1000);
  // Resumes at byte 1000, seeded with the CRC of the first 1000 bytes.
  EXPECT_EQ(Crc16(image.data() + 1000, image.size() - 1000, first), whole);
}

}  // namespace
}  // namespace kvcomm
