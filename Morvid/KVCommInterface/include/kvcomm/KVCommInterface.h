// The ICE link: every command of the ICE protocol, the connection to one ICE
// (identity, discovery, selection, the one-time entry finish) and the ICE's
// firmware update from the boot script.
//
// Results are kvusb::KVResult codes (0 = success) unless a member says
// otherwise. Commands go through the device manager's ExecuteCommand with the
// block, buffer and answer on the calling thread's stack, so a Halt sent from
// a second thread while Go polls needs no lock here. The link never keeps a
// device pointer: every command asks the manager for the selected device.
//
// Which results end debugging. A link-level result says the ICE can no longer
// be reached; any other failure is the ICE, the link or the transport refusing
// one request, and the caller reports it as that request's status.
//
//   result                       meaning                                     ends debugging
//   0     kResultOk              success                                     no
//   1     kResultOsFailure       the OS refused the pass-through (all        yes
//                                attempts made)
//   2     kResultNotOpen         the device handle is not open               yes
//   3     kResultOpenFailed      the device could not be opened              yes
//   4     kResultCheckCondition  the ICE refused the command (sense kept)    no
//   6     kResultInvalidArgument zero length, checksum mismatch              no
//   0x11  kResultNoSuchDevice    no device selected, or no longer listed     yes
//   other                        refusals of the link or the transport       no
//
// IsLinkLost is the one place that decides; the core converts a result to a
// host status once, at its own boundary.
#pragma once
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "kvcomm/IceCdb.h"
#include "kvcomm/IceLinkServices.h"
#include "kvcomm/IceLinkTypes.h"
#include "kvusb/I_KVMassStorageDeviceManager.h"
#include "kvusb/KVResult.h"
#include "scriptparser/ScriptAction.h"

namespace kvcomm {

using kvusb::KVResult;

constexpr bool IsLinkLost(KVResult result) {
  return result == kvusb::kResultOsFailure || result == kvusb::kResultNotOpen ||
         result == kvusb::kResultOpenFailed || result == kvusb::kResultNoSuchDevice;
}

constexpr std::size_t kSerialNumberChars = 16;
constexpr std::size_t kScsiVendorChars = 8;
constexpr std::size_t kScsiProductChars = 15;
constexpr std::size_t kSfrImageSize = 128;
// How often DownloadFirmware looks for the ICE again, a second apart, after
// the boot script made it leave the bus.
constexpr int kReenumerationAttempts = 30;
constexpr uint32_t kReenumerationWaitMs = 1000;

class KVCommInterface {
 public:
  explicit KVCommInterface(std::unique_ptr<kvusb::I_KVMassStorageDeviceManager> manager);
  ~KVCommInterface();
  KVCommInterface(const KVCommInterface&) = delete;
  KVCommInterface& operator=(const KVCommInterface&) = delete;

  // --- services set by the core (non-owning; null restores the default) ---
  void SetTargetProfile(ITargetProfile* profile);
  void SetChipTypeLookup(ChipTypeLookup lookup) { chipTypeLookup_ = std::move(lookup); }
  // Where VerifyBlock leaves the read-back of a differing block; by default
  // "Zuvo_RWCmpErrLog.bin" in the log folder.
  void SetCompareDumpPath(std::string path) { compareDumpPath_ = std::move(path); }
  // The folder whose "conf" files DownloadFirmware reads and whose "log"
  // folder it keeps, taken as given. By default (also after an empty name)
  // the tool configuration is looked up from the host executable's directory
  // (ToolConfigFolder) and the log goes where it can be written
  // (WritableLogFolder).
  void SetApplicationDirectory(std::string directory);
  // Pauses of the firmware update; null restores the system sleep.
  void SetSleep(std::function<void(uint32_t milliseconds)> sleep) { sleep_ = std::move(sleep); }
  void SetReenumerationAttempts(int attempts) { reenumerationAttempts_ = attempts; }

  // --- connection ---
  int SetScsiIdentity(const char* vendor, const char* product);  // 0
  int SetDefaultScsiIdentity();                                   // 1
  int SetTransferMode(int32_t mode);                              // 1
  int32_t GetTransferMode() const { return transferMode_; }
  int FindDevices();  // 1 when an ICE was found and selected, else 0
  int GetDeviceCount();
  std::string GetDeviceSerial(int index);
  int ReleaseIndex(int index);
  KVResult FinishEntry();  // 0
  // The result of the most recent command exchange when it is link-level
  // (IsLinkLost), else kResultOk: a later exchange that gets through clears
  // it, and a successful FindDevices starts from kResultOk. Exchanges from
  // a second thread (a Halt during Go) count like any other.
  KVResult CheckLink() const;

  // --- firmware update ---
  // Loads the tool configuration and boot script (once per process), runs
  // the script when the ICE is in boot mode, waits for the ICE to come back
  // and sends the debug-mode entry sequence. 1 when the ICE is in debug
  // mode, else 0.
  int DownloadFirmware();
  // 1 when every executed step succeeded or the list ended at a step type
  // above 10; 0 when a step failed; kResultUnsupportedBootStep when a step of
  // an unsupported type stopped the walk.
  int RunBootActions(const ScriptActionList& actions);
  const ScriptActionList& GetBootActions() const { return bootActions_; }
  // The process-wide record that the tool configuration and boot script are
  // loaded goes back to "not loaded", so the next DownloadFirmware loads them.
  static void ForgetLoadedConfiguration();

  const char* GetSerialNumber() const { return serialNumber_; }
  const char* GetScsiVendor() const { return scsiVendor_; }
  const char* GetScsiProduct() const { return scsiProduct_; }
  uint16_t GetDeviceKind() const { return deviceKind_; }
  bool IsEntryPending() const { return entryPending_; }
  kvusb::I_KVMassStorageDeviceManager* Manager() { return manager_.get(); }

  // --- commands ---
  KVResult GetUsbDeviceType();
  KVResult SendControl(uint8_t code);
  int SendControlAndWait(uint8_t code);  // 1 success, 0 failure
  KVResult Halt();
  KVResult Step();
  // Returns once the target has halted. `stopRequested`, asked between status
  // polls, lets a caller's pending stop end the go with a halt of its own.
  KVResult Go(const std::function<bool()>& stopRequested = {});
  KVResult SetBreakpoint(uint32_t address, uint8_t slot, uint8_t mode);
  KVResult GetFlashCrc();
  KVResult ReadStatus(uint16_t& value, uint8_t selector);
  KVResult ReadTargetByte(uint16_t address, uint8_t& value);
  KVResult ReadTargetByte8(uint8_t address, uint8_t& value);
  KVResult WriteTargetByte8(uint8_t address, uint8_t value);
  KVResult WriteConfigWords(const ConfigWords& block);
  KVResult EraseFlash();
  KVResult ResetDevice(bool alternate);
  KVResult SendEntryCommand(uint8_t code);

  // --- sector transfers ---
  int SetMemoryType(int32_t type);  // 0
  int32_t GetMemoryType() const { return memoryType_; }
  // `fetched`, for reads only, receives what the read brought in (see
  // SectorFetch); the link keeps no copy of target memory itself.
  KVResult AccessMemory(uint8_t* data, uint32_t address, uint32_t length, bool write,
                        SectorFetch* fetched = nullptr);
  KVResult WriteSectors(uint32_t address, const uint8_t* data, uint32_t length);
  // The requested `length` bytes go to `data` once every transfer succeeded.
  // With Cache Xdata or Cache Code on for the memory type, one whole
  // read-ahead window is fetched from `address` on.
  KVResult ReadSectors(uint32_t address, uint8_t* data, uint32_t length, SectorFetch* fetched = nullptr);

  // --- registers ---
  // `banks`, for reads only, receives the read of the four register banks
  // (internal RAM 0x00-0x1F), the one part of the record that is plain memory.
  KVResult AccessRegisters(CpuRegisters& registers, bool write, SectorFetch* banks = nullptr);
  const uint8_t* GetSfrImage() const { return sfrImage_; }

  // --- boot-loader transfers ---
  KVResult WriteRegisterList(const BootTransferStep& step);
  KVResult JumpTo(uint32_t address);
  KVResult WriteCodeFile(const BootTransferStep& step);
  // Reads like ReadBlock and compares; a difference leaves the read-back in
  // the compare dump.
  KVResult VerifyBlock(uint32_t address, const uint8_t* expected, uint8_t* scratch, uint32_t length);
  // Advances by the read unit of the TransferMode.
  KVResult ReadBlock(uint32_t address, uint8_t* buffer, uint32_t length);
  KVResult ReadToFile(const BootTransferStep& step);
  KVResult SendRawCdb(const BootTransferStep& step);

 private:
  KVResult Execute(const IceCdb& cdb, int direction, uint8_t* buffer, uint32_t length,
                   uint32_t timeoutSeconds);
  // One byte command (FD 04 read / FD 05 write) on byte space `space`.
  KVResult AccessByte(uint8_t space, uint16_t address, bool write, uint8_t& value);
  // One boot-loader read (FF 28) of `sectors` whole sectors into `buffer`,
  // which holds a full boot transfer and is cleared first.
  KVResult ReadBootSectors(uint32_t address, uint8_t chipTypeCode, uint32_t sectors, uint8_t* buffer);
  KVResult ReadBlockInUnits(uint32_t address, uint8_t* buffer, uint32_t length, uint32_t addressUnit);
  KVResult VerifyBlockInUnits(uint32_t address, const uint8_t* expected, uint8_t* scratch, uint32_t length,
                              uint32_t addressUnit);
  // DownloadFirmware's first half: log folder, tool configuration, boot script.
  bool PrepareFirmwareUpdate();
  // Releases the ICE and finds it again; false when it does not come back.
  bool ReconnectAfterBootScript();
  void Sleep(uint32_t milliseconds);
  std::string ApplicationDirectory() const;
  std::string ConfigDirectory() const;
  std::string LogDirectory() const;
  bool ReadAheadEnabled() const;
  int32_t ChipTypeAt(int32_t index) const;
  std::string CompareDumpPath() const;
  void Print(const char* format, ...)
#if defined(__GNUC__)
      __attribute__((format(printf, 2, 3)))
#endif
      ;

  std::unique_ptr<kvusb::I_KVMassStorageDeviceManager> manager_;
  char serialNumber_[kSerialNumberChars + 1] = {};
  char scsiVendor_[kScsiVendorChars + 1] = {};
  char scsiProduct_[kScsiProductChars + 1] = {};
  int32_t transferMode_ = 0;  // unset until the core sets it
  int32_t memoryType_ = kMemoryCode;
  uint16_t deviceKind_ = kDeviceKindBootMode;
  bool entryPending_ = true;
  uint8_t sfrImage_[kSfrImageSize] = {};

  std::atomic<KVResult> lastResult_{kvusb::kResultOk};  // of the most recent exchange
  TargetProfileValues defaultProfile_;
  ITargetProfile* profile_ = &defaultProfile_;
  ChipTypeLookup chipTypeLookup_;
  std::string compareDumpPath_;
  std::string applicationDirectory_;
  std::function<void(uint32_t)> sleep_;
  int reenumerationAttempts_ = kReenumerationAttempts;
  ScriptActionList bootActions_;
};

}  // namespace kvcomm
