// The per-device SCSI command log: when switched on, one text line per
// command (or free text) appended to "<folder>KVUSBLog-H<hub>P<port>.txt".
// Off by default; switching it on creates the file empty. Every line is
// "[<local time>][TID:0x<thread>,SN:<serial>]<record>"; the file is opened,
// appended to and closed per line. Safe to call from several threads: lines
// are written whole, one at a time.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "kvusb/KVUsbDeviceInfo.h"
#include "morvid/platform/system.h"

namespace kvusb {

class C_KVUSBDeviceLog {
 public:
  static constexpr size_t kNameChars = 40;

  explicit C_KVUSBDeviceLog(const C_KVUsbDeviceInfo& info);
  virtual ~C_KVUSBDeviceLog() = default;
  C_KVUSBDeviceLog(const C_KVUSBDeviceLog&) = delete;
  C_KVUSBDeviceLog& operator=(const C_KVUSBDeviceLog&) = delete;

  // Writes "[<text>]". 1 when written; 0 when the log is off or the file
  // cannot be opened.
  virtual int LogText(const char* text);
  // Writes one command record: "[<tag>][Result:0x..,Timeout:..,Retry:..,
  // IOErr:0x..,SenseKey:0x..] Data: (W) |(R) " followed by each command byte
  // as "%02X ". `direction` is kDirectionOut for a write. Returns as LogText.
  virtual int LogCommand(const char* tag, const uint8_t* cdb, uint8_t cdbLength, int direction, uint32_t result,
                         uint32_t timeoutSeconds, uint32_t retryCount, uint32_t osError, uint32_t senseCode);
  // `logSwitch` non-zero switches the log on. A null folder gives 0. The
  // folder is kept (the file name is appended to it as is). A device that is
  // not a mass-storage disk accepts (1) and changes nothing else. Switching
  // from off to on creates the file empty; when that fails the result is 0
  // and the log stays off. Otherwise 1.
  virtual int SetLogOption(int logSwitch, const char* folder);

  // "YYYY/MM/DD AM|PM hh:mm:ss:ms" on a 12-hour dial (hours 13-23 less 12;
  // 0 and 12 shown unchanged).
  static std::string TimeText(const morvid::platform::LocalTime& time);

  bool IsOn() const { return on_.load(std::memory_order_acquire); }
  // The log file's path for the current folder.
  std::string FilePath() const;

  // The device's 40-character name field (always NUL-terminated).
  const char* GetName() const { return name_; }
  void SetName(const char* name);

 private:
  std::string FilePathLocked() const;
  int WriteLine(const std::string& record);

  C_KVUsbDeviceInfo info_;
  mutable std::mutex mutex_;  // folder_ and the file
  std::atomic<bool> on_{false};
  std::string folder_;
  char name_[kNameChars + 1] = {};
};

}  // namespace kvusb
