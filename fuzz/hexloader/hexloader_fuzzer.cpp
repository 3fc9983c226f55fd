// Convert arbitrary bytes as a HEX file. The file conversion must agree with
// placing the records in memory: on success the BIN file is exactly the image
// with the configuration bytes and its CRC is the one reported; on failure the
// earlier BIN file is untouched.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "hexloader/HexLoader.h"

namespace {

constexpr uint32_t kImageSize = 0x4000;
constexpr uint8_t kConfig[hexloader::kConfigByteCount] = {0xC0, 0xC1, 0xC2, 0xC3};
constexpr char kEarlierBin[] = "earlier BIN file";

std::string ScratchPath(const char* name) {
  static const std::string base = "/tmp/morvid-fuzz-hexloader-" + std::to_string(std::rand()) + "-";
  return base + name;
}

bool WriteFile(const std::string& path, const void* data, size_t size) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  const bool ok = std::fwrite(data, 1, size, file) == size;
  return std::fclose(file) == 0 && ok;
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::vector<uint8_t> bytes;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return bytes;
  for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) bytes.push_back(static_cast<uint8_t>(c));
  std::fclose(file);
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<uint8_t> image(kImageSize, 0);
  const hexloader::RecordOutcome placed = hexloader::PlaceHexRecords(text, image.data(), kImageSize, nullptr);
  switch (placed.result) {
    case hexloader::kConvertOk:
      if (placed.line != 0 || !placed.message.empty()) std::abort();
      break;
    case hexloader::kAddressBeyondImage:
      if (placed.address < kImageSize) std::abort();
      [[fallthrough]];
    case hexloader::kUnsupportedRecord:
    case hexloader::kMalformedRecord:
      if (placed.line == 0 || placed.message.empty()) std::abort();
      break;
    default:
      std::abort();
  }

  const std::string hexPath = ScratchPath("in.hex");
  const std::string binPath = ScratchPath("out.bin");
  if (!WriteFile(hexPath, data, size) || !WriteFile(binPath, kEarlierBin, std::strlen(kEarlierBin))) return 0;
  const hexloader::ConvertOutcome outcome =
      hexloader::ConvertHexFile(hexPath.c_str(), binPath.c_str(), kImageSize, kConfig, sizeof kConfig, nullptr);
  if (outcome.result != placed.result || outcome.line != placed.line) std::abort();
  const std::vector<uint8_t> bin = ReadFile(binPath);
  if (outcome.result == hexloader::kConvertOk) {
    std::memcpy(image.data() + kImageSize - sizeof kConfig, kConfig, sizeof kConfig);
    if (bin != image) std::abort();
    if (outcome.checksum != hexloader::Crc16CcittFalse(bin.data(), bin.size())) std::abort();
  } else if (bin != std::vector<uint8_t>(kEarlierBin, kEarlierBin + std::strlen(kEarlierBin))) {
    std::abort();
  }
  return 0;
}
