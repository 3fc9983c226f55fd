// Memory contents in files: raw bytes, or Intel HEX for a name ending in .hex.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace morvid::cli {

bool SaveMemory(const std::string& path, uint16_t address, const std::vector<uint8_t>& bytes, std::string* error);
// Reads the raw bytes of a file.
bool LoadBytes(const std::string& path, std::vector<uint8_t>* bytes, std::string* error);
// Intel HEX text of `bytes` at `address`: 16-byte data records, end record.
std::string IntelHexText(uint16_t address, const std::vector<uint8_t>& bytes);

}  // namespace morvid::cli
