// The flash image of the project's program: built from its Intel HEX file
// before a download, written as a BIN file beside it, and kept for the
// download's verify step.
#pragma once
#include <cstdint>
#include <optional>

namespace morvid {

// Builds the image of the selected chip (its size, the configuration bytes
// in the last four bytes), writes the BIN file beside `hexPath` and stores
// the image's checksum as the download's ImageChecksum. 1 on success; 0 when
// the path does not end in ".hex" (nothing shown) or the conversion failed
// (an "Error" box says why; nothing is written and the previous image stays).
int ConvertHexToBin(const char* hexPath);

// The checksum of the first `bytes` of the last image built in this process
// (all of it when it is shorter), or nothing when none was built.
std::optional<uint16_t> ImageChecksumOver(uint32_t bytes);

}  // namespace morvid
