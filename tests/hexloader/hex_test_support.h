// Building Intel HEX text for fixtures, reading files back, and a CRC-16 of
// our own to check the loader's against.
#pragma once
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// One record line ":CCAAAATT<data>SS\n" with the correct checksum, or with
// `checksum` when it is given.
inline std::string HexRecord(uint8_t type, uint16_t address, const Bytes& data, int checksum = -1) {
  Bytes record = {static_cast<uint8_t>(data.size()), static_cast<uint8_t>(address >> 8),
                  static_cast<uint8_t>(address & 0xFF), type};
  record.insert(record.end(), data.begin(), data.end());
  uint8_t sum = 0;
  for (uint8_t b : record) sum = static_cast<uint8_t>(sum + b);
  record.push_back(checksum >= 0 ? static_cast<uint8_t>(checksum) : static_cast<uint8_t>(0x100 - sum));
  std::string line = ":";
  char pair[3];
  for (uint8_t b : record) {
    std::snprintf(pair, sizeof pair, "%02X", b);
    line += pair;
  }
  return line + "\n";
}

inline std::string DataRecord(uint16_t address, const Bytes& data) { return HexRecord(0x00, address, data); }
inline std::string EndRecord() { return HexRecord(0x01, 0, {}); }
inline std::string LinearRecord(uint16_t upper) {
  return HexRecord(0x04, 0, {static_cast<uint8_t>(upper >> 8), static_cast<uint8_t>(upper & 0xFF)});
}

inline Bytes ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// CRC-16/CCITT-FALSE bit by bit, written from the definition.
inline uint16_t BitwiseCrc16(const Bytes& data) {
  uint16_t crc = 0xFFFF;
  for (uint8_t byte : data) {
    for (int bit = 7; bit >= 0; --bit) {
      const bool feedback = ((crc >> 15) & 1) != ((byte >> bit) & 1);
      crc = static_cast<uint16_t>(crc << 1);
      if (feedback) crc ^= 0x1021;
    }
  }
  return crc;
}
