/*
 * Parses and formats the per-project option text and keeps its S, B and download-option values and
 * a device name in one block shared through Options(). ParseOptionString resets every value before
 * reading the text, so an option missing from the text falls back to its default.
 * FormatOptionString writes the values in a form the parser reads back, and Snapshot and Restore
 * copy them out and in as an OptionValues.
 */
#include "OptionBlock.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace morvid {
namespace {

// A signed decimal number directly at `text`; false when none is there. Values
// beyond the 32-bit range saturate.
bool ReadSignedDecimal(const char* text, int32_t* value) {
  const char* p = text;
  // Only an optional sign followed by a digit counts; "-Sx" makes the caller keep its default.
  if (*p == '+' || *p == '-') ++p;
  if (*p < '0' || *p > '9') return false;
  errno = 0;
  long long parsed = std::strtoll(text, nullptr, 10);
  // strtoll saturates at the 64-bit range, and these two lines clamp again to 32 bits: 5000000000
  // becomes 2147483647.
  if (parsed > INT32_MAX) parsed = INT32_MAX;
  if (parsed < INT32_MIN) parsed = INT32_MIN;
  *value = static_cast<int32_t>(parsed);
  return true;
}

}  // namespace

bool OptionValues::operator==(const OptionValues& other) const {
  return s == other.s && b == other.b && downloadOptions == other.downloadOptions &&
         std::strncmp(deviceName, other.deviceName, kDeviceNameCapacity) == 0;
}

void OptionBlock::ParseOptionString(const char* deviceName, const char* text) {
  std::memset(deviceName_, 0, sizeof deviceName_);
  if (deviceName != nullptr) std::strncpy(deviceName_, deviceName, kDeviceNameCapacity - 1);
  s_ = 1;
  b_ = 115200;
  uint32_t options = kDownloadOptionsDefault;
  if (text != nullptr) {
    // Each '-' starts a candidate option: "-S2 -B9600" gives s_ 2 and b_ 9600, and options stays
    // 0x700 because no -O appears.
    for (const char* p = std::strchr(text, '-'); p != nullptr; p = std::strchr(p, '-')) {
      ++p;  // the character after "-"; the scan goes on from here
      int32_t value = 0;
      switch (*p) {
        case 'S':
          if (ReadSignedDecimal(p + 1, &value)) s_ = value;
          break;
        case 'B':
          if (ReadSignedDecimal(p + 1, &value)) b_ = value;
          break;
        case 'O':
          // A negative -O wraps to its unsigned form, which matches the signed %d that
          // FormatOptionString prints.
          if (ReadSignedDecimal(p + 1, &value)) options = static_cast<uint32_t>(value);
          break;
        default:
          break;
      }
      if (*p == '\0') break;
    }
  }
  downloadOptions_.store(options);
}

void OptionBlock::FormatOptionString(char* buffer, size_t capacity) const {
  if (buffer == nullptr || capacity == 0) return;
  // The defaults print as "-S1 -B115200 -O1792", with 0x700 shown in decimal.
  std::snprintf(buffer, capacity, "-S%d -B%d -O%d", s_, b_, static_cast<int32_t>(downloadOptions_.load()));
}

OptionValues OptionBlock::Snapshot() const {
  OptionValues values;
  values.s = s_;
  values.b = b_;
  values.downloadOptions = downloadOptions_.load();
  std::memcpy(values.deviceName, deviceName_, sizeof deviceName_);
  return values;
}

void OptionBlock::Restore(const OptionValues& values) {
  s_ = values.s;
  b_ = values.b;
  downloadOptions_.store(values.downloadOptions);
  std::memcpy(deviceName_, values.deviceName, sizeof deviceName_);
  // Forces a terminator, so deviceName_ stays a C string whatever bytes were copied.
  deviceName_[kDeviceNameCapacity - 1] = '\0';
}

OptionBlock& Options() {
  static OptionBlock block;
  return block;
}

}  // namespace morvid
