// The whole conversion: read the HEX file, build the image, write the BIN file
// through a temporary file so that it is never left half written.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "ConsoleTexts.h"
#include "HexFileText.h"
#include "hexloader/HexLoader.h"
#include "morvid/platform/filesystem.h"
#include "morvid/platform/system.h"

namespace hexloader {
namespace {

// Suffix of the file the image is written to before it replaces the BIN file.
constexpr char kTempSuffix[] = ".tmp~";

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

void Print(std::FILE* console, const char* text) {
  if (console != nullptr) std::fputs(text, console);
}

// Writes the image beside `binPath` and moves it over `binPath`; false with
// `osError` set when any step fails, the temporary file then removed again.
bool WriteBinFile(const char* binPath, const std::vector<uint8_t>& image, uint32_t& osError) {
  if (binPath == nullptr || *binPath == '\0') {
    osError = 0;
    return false;
  }
  // An existing BIN file the user may not write stays as it is, as a rewrite
  // in place would; opening it for update yields the OS's reason.
  if (morvid::platform::IsReadOnly(binPath)) {
    FileHandle probe(morvid::platform::OpenFile(binPath, "r+b"));
    if (!probe) {
      osError = morvid::platform::LastSystemError();
      return false;
    }
  }
  const std::string temp = std::string(binPath) + kTempSuffix;
  FileHandle file(morvid::platform::OpenFile(temp.c_str(), "wb"));
  if (!file) {
    osError = morvid::platform::LastSystemError();
    return false;
  }
  bool written = std::fwrite(image.data(), 1, image.size(), file.get()) == image.size() &&
                 std::fflush(file.get()) == 0;
  written = std::fclose(file.release()) == 0 && written;
  if (written && morvid::platform::ReplaceFile(temp.c_str(), binPath)) return true;
  osError = morvid::platform::LastSystemError();
  morvid::platform::RemoveFile(temp.c_str());
  return false;
}

// The configuration bytes go to the image's last kConfigByteCount bytes; at
// most that many are taken, and positions not given are 0.
void PlaceConfigBytes(std::vector<uint8_t>& image, const uint8_t* configBytes, std::size_t configCount) {
  uint8_t config[kConfigByteCount] = {};
  if (configBytes != nullptr) std::copy_n(configBytes, std::min(configCount, kConfigByteCount), config);
  std::copy_n(config, kConfigByteCount, image.end() - static_cast<std::ptrdiff_t>(kConfigByteCount));
}

// True, with the outcome set, for an image size outside 4 bytes .. 64 KB.
bool RefuseImageSize(uint32_t imageSize, ConvertOutcome& outcome) {
  if (imageSize >= kConfigByteCount && imageSize <= kMaxImageSize) return false;
  outcome.result = kInvalidImageSize;
  outcome.message = "the image size " + std::to_string(imageSize) + " is not supported";
  return true;
}

}  // namespace

ConvertOutcome ConvertHexText(std::string_view text, uint32_t imageSize, const uint8_t* configBytes,
                              std::size_t configCount, std::vector<uint8_t>& image, std::FILE* console) {
  ConvertOutcome outcome;
  image.clear();
  if (RefuseImageSize(imageSize, outcome)) return outcome;
  image.assign(imageSize, 0);
  RecordOutcome placed = PlaceHexRecords(text, image.data(), imageSize, console);
  if (placed.result != kConvertOk) {
    image.clear();
    outcome.result = placed.result;
    outcome.line = placed.line;
    outcome.address = placed.address;
    outcome.message = std::move(placed.message);
    return outcome;
  }
  Print(console, console::kEnterBinName);
  PlaceConfigBytes(image, configBytes, configCount);
  outcome.checksum = Crc16CcittFalse(image.data(), image.size());
  return outcome;
}

ConvertOutcome ConvertHexFile(const char* hexPath, const char* binPath, uint32_t imageSize,
                              const uint8_t* configBytes, std::size_t configCount, std::FILE* console) {
  ConvertOutcome outcome;
  if (RefuseImageSize(imageSize, outcome)) return outcome;
  Print(console, console::kEnterHexName);
  Print(console, "\n");

  std::string text;
  if (!ReadHexText(hexPath, text, outcome.osError)) {
    if (console != nullptr) std::fprintf(console, console::kOpenFailedPath, hexPath ? hexPath : "");
    outcome.result = kHexOpenFailed;
    return outcome;
  }

  std::vector<uint8_t> image;
  outcome = ConvertHexText(text, imageSize, configBytes, configCount, image, console);
  if (outcome.result != kConvertOk) return outcome;
  if (!WriteBinFile(binPath, image, outcome.osError)) {
    if (console != nullptr) {
      std::fprintf(console, console::kOpenFailedPath, binPath ? binPath : "");
      std::fprintf(console, console::kOpenFailedCode, static_cast<int>(outcome.osError));
    }
    outcome.result = kBinCreateFailed;
    // The checksum is that of a file written.
    outcome.checksum = 0;
    return outcome;
  }
  return outcome;
}

}  // namespace hexloader
