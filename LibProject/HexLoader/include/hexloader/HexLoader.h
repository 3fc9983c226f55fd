// The program file loader: turns the project's Intel HEX file into the flash
// image of the selected chip, writes it as a BIN file and returns its CRC-16.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "hexloader/Crc16.h"
#include "hexloader/HexRecords.h"

namespace hexloader {

// Configuration bytes occupy the last this many bytes of every image.
constexpr std::size_t kConfigByteCount = 4;
// Largest image: the 8051's 64 KB code space.
constexpr uint32_t kMaxImageSize = 0x10000;

struct ConvertOutcome {
  int result = kConvertOk;  // a ConvertResult
  uint16_t checksum = 0;    // CRC-16 of the image; set on success only
  uint32_t osError = 0;     // OS error code for kHexOpenFailed and kBinCreateFailed
  uint32_t line = 0;        // record failures: 1-based line of the failing record
  uint64_t address = 0;     // kAddressBeyondImage: the image position refused
  std::string message;      // record failures: short English text for the user
};

// Converts `hexPath` into a zero-filled image of `imageSize` bytes (4 to
// kMaxImageSize) with the data records placed, puts up to four `configBytes`
// into its last four bytes (missing ones are 0), and writes the image to
// `binPath`. The BIN file is replaced atomically: on any failure no BIN file
// is written and an earlier one stays as it was. Progress texts go to
// `console` unless it is null.
ConvertOutcome ConvertHexFile(const char* hexPath, const char* binPath, uint32_t imageSize,
                              const uint8_t* configBytes, std::size_t configCount,
                              std::FILE* console = stdout);

// The conversion of ConvertHexFile without the files: builds in `image` the
// image ConvertHexFile writes for a HEX file holding `text`, and sets the
// outcome's checksum. A refused text gives the outcome ConvertHexFile gives
// for it and an empty `image`. ConvertHexFile builds its image through this
// function. Progress texts go to `console` unless it is null, as there (less
// those about the files).
ConvertOutcome ConvertHexText(std::string_view text, uint32_t imageSize, const uint8_t* configBytes,
                              std::size_t configCount, std::vector<uint8_t>& image, std::FILE* console = nullptr);

// True when the path's extension is ".hex", ignoring case.
bool HasHexExtension(const char* path);
// The path with its extension (if any) replaced by ".bin".
std::string BinPathFor(const char* hexPath);

}  // namespace hexloader
