// The per-project option values the host keeps as the text "-S%d -B%d -O%d".
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace morvid {

// DownloadOptions bits.
enum : uint32_t {
  kOptionCacheData = 0x001,
  kOptionCacheXdata = 0x002,
  kOptionCacheCode = 0x004,
  kOptionErase = 0x100,
  kOptionProgram = 0x200,
  kOptionVerify = 0x400,
  kDownloadOptionsDefault = 0x700,
};

constexpr size_t kDeviceNameCapacity = 260;

struct OptionValues {
  int32_t s = 1;
  int32_t b = 115200;
  uint32_t downloadOptions = kDownloadOptionsDefault;
  char deviceName[kDeviceNameCapacity] = {};

  bool operator==(const OptionValues& other) const;
};

class OptionBlock {
 public:
  // Resets the values to their defaults, copies the device name (at most 259
  // characters) and takes every "-S<n>", "-B<n>", "-O<n>" found in `text`.
  void ParseOptionString(const char* deviceName, const char* text);
  // Writes "-S%d -B%d -O%d" into `buffer` (room for `capacity` bytes).
  void FormatOptionString(char* buffer, size_t capacity) const;

  OptionValues Snapshot() const;
  void Restore(const OptionValues& values);

  uint32_t DownloadOptions() const { return downloadOptions_.load(); }
  void SetDownloadOptions(uint32_t value) { downloadOptions_.store(value); }

 private:
  int32_t s_ = 1;
  int32_t b_ = 115200;
  // Read by the memory cache on any thread.
  std::atomic<uint32_t> downloadOptions_{kDownloadOptionsDefault};
  char deviceName_[kDeviceNameCapacity] = {};
};

OptionBlock& Options();

}  // namespace morvid
