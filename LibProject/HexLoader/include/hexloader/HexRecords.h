// Placing the data records of Intel HEX text into a flash image held in memory.
// Images are at most 64 KB, so after a non-zero upper linear address every
// data byte lies beyond the image.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "hexloader/HexReader.h"

namespace hexloader {

// Places the data records of `text`, read in `mode`, into `image`
// (`imageSize` bytes, not cleared here); a data byte at or above `imageSize`
// fails with kAddressBeyondImage. Progress texts go to `console` unless it is
// null. On failure the image holds the bytes placed before the failing record.
RecordOutcome PlaceHexRecords(std::string_view text, uint8_t* image, uint32_t imageSize, std::FILE* console,
                              HexMode mode = HexMode::kLenient);

}  // namespace hexloader
