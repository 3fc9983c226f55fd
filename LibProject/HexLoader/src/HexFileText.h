// Reading a HEX file's whole text.
#pragma once
#include <cstdint>
#include <string>

namespace hexloader {

// The file's text; false with `osError` set when it cannot be opened or read.
bool ReadHexText(const char* path, std::string& text, uint32_t& osError);

}  // namespace hexloader
