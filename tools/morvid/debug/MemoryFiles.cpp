/*
 * Writes memory contents to a file: as Intel HEX when the name ends in .hex in any letter case,
 * otherwise as raw bytes. It also reads a file's raw bytes back, and the HEX text can be built on
 * its own.
 */
#include "debug/MemoryFiles.h"

#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace morvid::cli {
namespace {

constexpr std::size_t kRecordBytes = 16;
constexpr uint8_t kDataRecord = 0x00;
constexpr char kEndRecord[] = ":00000001FF\n";

// The check ignores letter case, so "dump.HEX" counts as well.
bool EndsWithHex(const std::string& path) {
  if (path.size() < 4) return false;
  std::string tail = path.substr(path.size() - 4);
  for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return tail == ".hex";
}

}  // namespace

std::string IntelHexText(uint16_t address, const std::vector<uint8_t>& bytes) {
  std::string text;
  // Each record holds up to 16 bytes: 40 bytes at 0x1000 give records of 16 bytes at 0x1000 and
  // 0x1010, then one of 8 bytes at 0x1020.
  for (std::size_t at = 0; at < bytes.size(); at += kRecordBytes) {
    const std::size_t count = std::min(kRecordBytes, bytes.size() - at);
    const uint32_t start = address + static_cast<uint32_t>(at);
    // The checksum adds the count, both address bytes, the record type and the data. The record
    // ends with its two's complement, so all bytes of a record add up to zero modulo 256.
    uint8_t sum = static_cast<uint8_t>(count + (start >> 8) + (start & 0xFF) + kDataRecord);
    char field[16];
    std::snprintf(field, sizeof field, ":%02X%04X%02X", static_cast<unsigned>(count), start & 0xFFFF, kDataRecord);
    text += field;
    for (std::size_t i = 0; i < count; ++i) {
      std::snprintf(field, sizeof field, "%02X", bytes[at + i]);
      text += field;
      sum = static_cast<uint8_t>(sum + bytes[at + i]);
    }
    std::snprintf(field, sizeof field, "%02X\n", static_cast<uint8_t>(0x100 - sum) & 0xFF);
    text += field;
  }
  return text + kEndRecord;
}

bool SaveMemory(const std::string& path, uint16_t address, const std::vector<uint8_t>& bytes, std::string* error) {
  // Any existing file is truncated. If the file cannot be opened, that shows up as the stream's
  // failed state after close.
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (EndsWithHex(path)) {
    file << IntelHexText(address, bytes);
  } else {
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  file.close();
  if (!file) {
    *error = "cannot write " + path;
    return false;
  }
  return true;
}

bool LoadBytes(const std::string& path, std::vector<uint8_t>* bytes, std::string* error) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    *error = "cannot read " + path;
    return false;
  }
  // An empty file is refused, so callers always get at least one byte.
  bytes->assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  if (bytes->empty()) {
    *error = path + " is empty";
    return false;
  }
  return true;
}

}  // namespace morvid::cli
