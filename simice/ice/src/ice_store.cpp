// The files of a simulated ICE's store.
#include "simice/ice_store.h"

#include <cstdio>
#include <memory>

#include "morvid/platform/filesystem.h"
#include "simice/ice_firmware_format.h"

namespace simice {
namespace {

// Writes go to the target path plus this suffix and are moved over the target only after they
// succeed.
constexpr const char* kTemporarySuffix = ".tmp";

// With this deleter, FilePtr closes the stream on every return path of ReadWhole.
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

// The whole file; kAbsent when it does not exist.
StoreLoad ReadWhole(const std::string& path, std::vector<std::uint8_t>* bytes, std::string* error) {
  // Existence is tested first, so a missing file is kAbsent rather than an error. A file that
  // exists but will not open is kRefused.
  if (!morvid::platform::FileExists(path.c_str())) return StoreLoad::kAbsent;
  FilePtr file(morvid::platform::OpenFile(path.c_str(), "rb"));
  if (!file) {
    *error = "store file " + Quoted(path) + " cannot be read";
    return StoreLoad::kRefused;
  }
  // The vector is cleared only after the open succeeds; on kAbsent the caller's vector is left as
  // it was. Chunks are read until fread returns 0, and then ferror tells a read error from the end
  // of the file.
  bytes->clear();
  std::uint8_t chunk[4096];
  std::size_t got = 0;
  while ((got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) bytes->insert(bytes->end(), chunk, chunk + got);
  if (std::ferror(file.get()) != 0) {
    *error = "store file " + Quoted(path) + " cannot be read";
    return StoreLoad::kRefused;
  }
  return StoreLoad::kLoaded;
}

// The full image is written to the temporary file and closed, and only then moved over path. The
// target is therefore replaced only by a completely written file. On any failure the temporary is
// removed and the error names the target path.
bool WriteAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string* error) {
  const std::string temporary = path + kTemporarySuffix;
  std::FILE* file = morvid::platform::OpenFile(temporary.c_str(), "wb");
  bool ok = file != nullptr;
  if (ok) {
    ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose runs even after a short fwrite, and its own failure also counts, because buffered
    // data may only fail to reach the disk at close.
    ok = std::fclose(file) == 0 && ok;
  }
  ok = ok && morvid::platform::ReplaceFile(temporary.c_str(), path.c_str());
  if (!ok) {
    morvid::platform::RemoveFile(temporary.c_str());
    *error = "store file " + Quoted(path) + " cannot be written";
  }
  return ok;
}

}  // namespace

// Store files are named after the serial inside the directory. A separator is added unless the
// directory is empty or already ends in one, so "store" and serial S give "store/S".
IceStore::IceStore(std::string directory, const std::string& serial) : base_(std::move(directory)) {
  if (!base_.empty() && base_.back() != '/' && base_.back() != '\\') base_ += '/';
  base_ += serial;
}

// A loaded file must hold exactly flashSize bytes; kAbsent and kRefused pass through unchanged. On
// a size mismatch, image still holds the file's bytes.
StoreLoad IceStore::LoadFlash(std::uint32_t flashSize, std::vector<std::uint8_t>* image, std::string* error) const {
  const std::string path = FlashPath();
  const StoreLoad loaded = ReadWhole(path, image, error);
  if (loaded == StoreLoad::kLoaded && image->size() != flashSize) {
    *error = "store file " + Quoted(path) + " holds " + std::to_string(image->size()) +
             " bytes, but the flash holds " + std::to_string(flashSize);
    return StoreLoad::kRefused;
  }
  return loaded;
}

// A file that loads must pass CheckFirmware and have nothing past header plus payload. Otherwise
// the result is kRefused, with the verdict's text or "longer than its header says".
StoreLoad IceStore::LoadFirmware(std::vector<std::uint8_t>* image, std::string* error) const {
  const std::string path = FirmwarePath();
  const StoreLoad loaded = ReadWhole(path, image, error);
  if (loaded != StoreLoad::kLoaded) return loaded;
  std::size_t fileSize = 0;
  const firmware::Verdict verdict = firmware::CheckFirmware(image->data(), image->size(), &fileSize);
  if (verdict != firmware::Verdict::kValid || fileSize != image->size()) {
    *error = "store file " + Quoted(path) + " is " +
             (verdict == firmware::Verdict::kValid ? std::string("longer than its header says")
                                                   : std::string(firmware::DescribeVerdict(verdict)));
    return StoreLoad::kRefused;
  }
  return StoreLoad::kLoaded;
}

// Both saves go through WriteAtomically, so a failed save leaves the previous store file in place.
bool IceStore::SaveFlash(const std::vector<std::uint8_t>& image, std::string* error) const {
  return WriteAtomically(FlashPath(), image, error);
}

bool IceStore::SaveFirmware(const std::vector<std::uint8_t>& image, std::string* error) const {
  return WriteAtomically(FirmwarePath(), image, error);
}

}  // namespace simice
