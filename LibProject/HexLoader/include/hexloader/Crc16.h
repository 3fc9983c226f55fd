// CRC-16 of program images: CRC-16/CCITT-FALSE (polynomial 0x1021, initial
// value 0xFFFF, most significant bit first, no reflection, no final XOR). The
// ICE reports the checksum of its flash in the same form.
#pragma once
#include <cstddef>
#include <cstdint>

namespace hexloader {

// 0x29B1 for the nine bytes "123456789"; 0xFFFF for no bytes.
uint16_t Crc16CcittFalse(const uint8_t* data, std::size_t length);

}  // namespace hexloader
