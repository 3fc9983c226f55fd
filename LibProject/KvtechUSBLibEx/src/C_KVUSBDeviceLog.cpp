/*
 * Keeps a per-device text log: each record carries a local timestamp, the calling thread's ID and
 * the device serial, and is appended to a file named after the device's hub and port in a chosen
 * folder. SetLogOption sets the folder and the switch, and LogText and LogCommand format records
 * for WriteLine. mutex_ guards folder_ and all file access, while on_ is stored atomically so
 * callers can check it before formatting, outside the lock.
 */
#include "kvusb/C_KVUSBDeviceLog.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "kvusb/KVResult.h"
#include "morvid/platform/filesystem.h"
#include "morvid/platform/system.h"

namespace kvusb {
namespace {

constexpr int kNoonHour = 12;

template <typename... Args>
std::string Format(const char* format, Args... args) {
  // Measures with a null buffer, writes into a string one byte longer for the terminator, then
  // trims that byte; a failed or empty format gives an empty string.
  const int needed = std::snprintf(nullptr, 0, format, args...);
  if (needed <= 0) return {};
  std::string text(static_cast<size_t>(needed) + 1, '\0');
  std::snprintf(text.data(), text.size(), format, args...);
  text.resize(static_cast<size_t>(needed));
  return text;
}

}  // namespace

std::string C_KVUSBDeviceLog::TimeText(const morvid::platform::LocalTime& time) {
  const char* half = time.hour < kNoonHour ? "AM" : "PM";
  // Only hours past 12 fold, so hour 0 prints as AM 00, 12 as PM 12 and 15 as PM 03.
  const int dialHour = time.hour > kNoonHour ? time.hour - kNoonHour : time.hour;
  return Format("%04d/%02d/%02d %s %02d:%02d:%02d:%02d", time.year, time.month, time.day, half, dialHour,
                time.minute, time.second, time.millisecond);
}

C_KVUSBDeviceLog::C_KVUSBDeviceLog(const C_KVUsbDeviceInfo& info) : info_(info) {}

void C_KVUSBDeviceLog::SetName(const char* name) {
  std::memset(name_, 0, sizeof name_);
  if (name != nullptr) std::strncpy(name_, name, kNameChars);
}

std::string C_KVUSBDeviceLog::FilePath() const {
  std::lock_guard lock(mutex_);
  return FilePathLocked();
}

std::string C_KVUSBDeviceLog::FilePathLocked() const {
  return Format("%sKVUSBLog-H%dP%d.txt", folder_.c_str(), static_cast<int>(info_.GetHubNumber()),
                static_cast<int>(info_.GetPortNumber()));
}

int C_KVUSBDeviceLog::WriteLine(const std::string& record) {
  const std::string line = Format("[%s][TID:0x%x,SN:%s]%s\n", TimeText(morvid::platform::CurrentLocalTime()).c_str(),
                                  static_cast<unsigned>(morvid::platform::CurrentThreadId()),
                                  info_.GetSerialNumber(), record.c_str());
  std::lock_guard lock(mutex_);
  // Checked again under the lock because on_ may have changed since the caller's check; each
  // record reopens the file for appending.
  if (!IsOn()) return 0;
  std::FILE* file = morvid::platform::OpenFile(FilePathLocked().c_str(), "a");
  if (file == nullptr) return 0;
  std::fwrite(line.data(), 1, line.size(), file);
  std::fclose(file);
  return 1;
}

int C_KVUSBDeviceLog::LogText(const char* text) {
  if (!IsOn()) return 0;
  return WriteLine(Format("[%s]", text != nullptr ? text : ""));
}

int C_KVUSBDeviceLog::LogCommand(const char* tag, const uint8_t* cdb, uint8_t cdbLength, int direction,
                                 uint32_t result, uint32_t timeoutSeconds, uint32_t retryCount, uint32_t osError,
                                 uint32_t senseCode) {
  if (!IsOn()) return 0;
  // Each CDB byte follows as two hex digits and a blank, e.g. a read of bytes 0x28 0x00 gives (R)
  // 28 00; a null cdb leaves only the prefix.
  std::string data = direction == kDirectionOut ? "(W) " : "(R) ";
  for (uint8_t i = 0; cdb != nullptr && i < cdbLength; ++i) data += Format("%02X ", static_cast<unsigned>(cdb[i]));
  return WriteLine(Format("[%s][Result:0x%x,Timeout:%d,Retry:%d,IOErr:0x%x,SenseKey:0x%x] Data: %s",
                          tag != nullptr ? tag : "", static_cast<unsigned>(result), static_cast<int>(timeoutSeconds),
                          static_cast<int>(retryCount), static_cast<unsigned>(osError),
                          static_cast<unsigned>(senseCode), data.c_str()));
}

int C_KVUSBDeviceLog::SetLogOption(int logSwitch, const char* folder) {
  if (folder == nullptr) return 0;
  std::lock_guard lock(mutex_);
  // Set before any later check, so the new folder sticks even when 0 is returned or a
  // non-mass-storage device returns 1 with the switch unchanged.
  folder_ = folder;
  if (info_.GetDeviceKind() != kDeviceKindMassStorage) return 1;
  const bool switchOn = logSwitch != 0;
  // The file is emptied only on an off-to-on change; if it can't be created the switch keeps its
  // old value.
  if (switchOn && !IsOn()) {
    std::FILE* file = morvid::platform::OpenFile(FilePathLocked().c_str(), "w");
    if (file == nullptr) return 0;
    std::fclose(file);
  }
  on_.store(switchOn, std::memory_order_release);
  return 1;
}

}  // namespace kvusb
