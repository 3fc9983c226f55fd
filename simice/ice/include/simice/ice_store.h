// Where a simulated ICE keeps what survives its process: the target's flash
// and the ICE's installed firmware, each in a file of one folder named by the
// ICE's serial number:
//   <dir>/<serial>.flash     the whole flash image, exactly the chip's flash size
//   <dir>/<serial>.firmware  the installed firmware file (header and payload)
// Files are replaced atomically: written beside the target as "<name>.tmp"
// and renamed over it, so a reader never sees half a file. One ICE's files
// belong to one process at a time; processes that share a folder use ICEs of
// different numbers.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace simice {

enum class StoreLoad : std::uint8_t {
  kAbsent,   // no file yet
  kLoaded,
  kRefused,  // the file exists but cannot be used; the error says why
};

class IceStore {
 public:
  IceStore(std::string directory, const std::string& serial);

  std::string FlashPath() const { return base_ + ".flash"; }
  std::string FirmwarePath() const { return base_ + ".firmware"; }

  // The flash image; a file of another size than `flashSize` is refused.
  StoreLoad LoadFlash(std::uint32_t flashSize, std::vector<std::uint8_t>* image, std::string* error) const;
  // The installed firmware; a file that is not a valid firmware is refused.
  StoreLoad LoadFirmware(std::vector<std::uint8_t>* image, std::string* error) const;

  bool SaveFlash(const std::vector<std::uint8_t>& image, std::string* error) const;
  bool SaveFirmware(const std::vector<std::uint8_t>& image, std::string* error) const;

 private:
  std::string base_;
};

}  // namespace simice
