/*
 * Converts a project's Intel HEX file into a BIN image sized for the current chip, passing it
 * configuration bytes taken from the chip's configuration words, and keeps a copy of the written
 * image in memory. ConvertHexToBin reports a failed conversion in an error box, records the image
 * checksum, and rereads the BIN file under a mutex. ImageChecksumOver later computes a CRC over a
 * prefix of that copy under the same mutex.
 */
#include "ProgramImage.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "HostLink.h"
#include "TargetProfile.h"
#include "chipconfig/ChipCatalogue.h"
#include "chipconfig/ConfigEncoding.h"
#include "hexloader/HexLoader.h"
#include "morvid/platform/filesystem.h"
#include "morvid/platform/host_window.h"
#include "morvid/platform/system.h"

namespace morvid {
namespace {

constexpr std::size_t kConfigByteCount = 4;
constexpr char kAddressErrorText[] = "file hex addr occur err..\r\n";

struct LastImage {
  std::mutex mutex;
  std::vector<uint8_t> bytes;
};

LastImage& Last() {
  static LastImage image;
  return image;
}

std::vector<uint8_t> ReadImage(const std::string& path) {
  std::vector<uint8_t> bytes;
  std::FILE* file = platform::OpenFile(path.c_str(), "rb");
  if (file == nullptr) return bytes;
  uint8_t chunk[4096];
  std::size_t got = 0;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
  std::fclose(file);
  return bytes;
}

// The address error gets its fixed text; otherwise the text is the loader's message or, when it
// has none, the system text for its OS error. The HEX path always follows.
std::string FailureText(const hexloader::ConvertOutcome& outcome, const char* hexPath) {
  std::string text;
  if (outcome.result == hexloader::kAddressBeyondImage) {
    text = kAddressErrorText;
  } else if (!outcome.message.empty()) {
    text = outcome.message + "\r\n";
  } else {
    text = platform::SystemErrorText(outcome.osError);
  }
  return text + hexPath;
}

}  // namespace

int ConvertHexToBin(const char* hexPath) {
  if (hexPath == nullptr || !hexloader::HasHexExtension(hexPath)) return 0;
  const chipconfig::ConfigWordBlock block = chipconfig::CurrentConfigWords();
  uint8_t configBytes[kConfigByteCount] = {};
  // At most four configuration bytes are passed, each the low byte of its word: with six words,
  // only the first four are used.
  const std::size_t configCount = std::min<std::size_t>(block.count, kConfigByteCount);
  for (std::size_t i = 0; i < configCount; ++i) configBytes[i] = static_cast<uint8_t>(block.values[i] & 0xFF);

  const std::string binPath = hexloader::BinPathFor(hexPath);
  const hexloader::ConvertOutcome outcome = hexloader::ConvertHexFile(
      hexPath, binPath.c_str(), chipconfig::CurrentImageSize(), configBytes, configCount);
  if (outcome.result != hexloader::kConvertOk) {
    HostMessageBox(FailureText(outcome, hexPath).c_str(), "Error", platform::kBoxIconError);
    return 0;
  }
  CoreTargetProfile().SetImageChecksum(outcome.checksum);
  // The verify step compares the part of the image the ICE sums; the image
  // just written is the one kept for it.
  LastImage& last = Last();
  std::lock_guard lock(last.mutex);
  // An unreadable BIN file leaves the copy empty, so ImageChecksumOver then reports nothing.
  last.bytes = ReadImage(binPath);
  return 1;
}

std::optional<uint16_t> ImageChecksumOver(uint32_t bytes) {
  LastImage& last = Last();
  std::lock_guard lock(last.mutex);
  if (last.bytes.empty()) return std::nullopt;
  // A request longer than the image is cut to the image's size: 0x10000 bytes over a 0x8000-byte
  // image sums 0x8000 bytes.
  const std::size_t covered = std::min<std::size_t>(bytes, last.bytes.size());
  return hexloader::Crc16CcittFalse(last.bytes.data(), covered);
}

}  // namespace morvid
