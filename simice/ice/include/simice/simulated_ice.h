// One simulated ICE: a USB disk that answers the ICE command protocol, with
// an MCS-51 core as its target.
//
// The ICE answers each 16-byte command block as the pass-through port hands
// it over (Execute) and decodes the raw bytes itself, as strictly as a real
// ICE: every block carries the signature 0x47 0x50 in bytes 14..15, comes
// with the data phase its command is made for (direction and length), and
// has consistent fields; anything else is refused with CHECK CONDITION and
// an ILLEGAL REQUEST sense (see the sense constants below). What it keeps:
//   - the mode: boot loader (device kind 0) or ICE firmware (non-zero);
//   - in boot mode only the boot loader's commands (F0 01, FD 2A, FF 2A,
//     FF 28, FF FF, FD FF, FD FE; boot_loader.cpp): the ICE's own storage
//     (BootStorage), register writes, and the firmware upload. The ICE
//     leaves boot mode only when a complete firmware file with a valid header
//     and checksum (simice/ice_firmware_format.h) was written and is jumped
//     to; it keeps answering until the next enumeration, where it comes back
//     in firmware mode with the same serial number (ports opened before then
//     are dead, as the handle of a re-enumerated disk is);
//   - in firmware mode, the target (target_commands.cpp): the core's
//     memories through sector transfers, the identity page and registers
//     through byte access, run control, five hardware breakpoint slots,
//     flash erase and checksum;
//   - the flash and the installed firmware for the life of the object, and,
//     with a store (OpenStore), in files that outlive the process;
//   - fault injection and a bounded log of the commands received.
//
// Run control is deterministic: a go only marks the target running; each
// ReadStatus of the run-status word advances the core by one quantum of
// instructions (default 10 000), stopping before an instruction at an armed
// breakpoint. A halt sent from another thread between two polls is honoured
// at once, so results never depend on timing.
//
// Thread safety: every member may be called from any thread; one mutex per
// ICE serialises commands and test access. Cpu() hands out the core without
// the lock: use it only while no command runs (between host operations), or
// under WithTarget.
#pragma once
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core8051/cpu8051.h"
#include "simice/arrival_order_lock.h"
#include "morvid/platform/scsi_port.h"
#include "simice/chip_model.h"
#include "simice/ice_store.h"

namespace simice {

// SCSI sense of a check condition (fixed format: key, ASC, ASCQ).
struct SenseTriple {
  std::uint8_t key = 0;
  std::uint8_t asc = 0;
  std::uint8_t ascq = 0;
  bool operator==(const SenseTriple&) const = default;
};

namespace sense {
constexpr std::uint8_t kKeyMediumError = 0x03;
constexpr std::uint8_t kKeyIllegalRequest = 0x05;
// A data phase of another direction or length than the command takes.
constexpr SenseTriple kDataPhaseMismatch{kKeyIllegalRequest, 0x1A, 0x00};
// A command the ICE does not answer in its current mode.
constexpr SenseTriple kInvalidOpcode{kKeyIllegalRequest, 0x20, 0x00};
constexpr SenseTriple kAddressOutOfRange{kKeyIllegalRequest, 0x21, 0x00};
// A field of the block that does not fit the command or its data phase, or
// a block without the signature.
constexpr SenseTriple kInvalidField{kKeyIllegalRequest, 0x24, 0x00};
// A jump to a firmware that is not complete and valid.
constexpr SenseTriple kSequenceError{kKeyIllegalRequest, 0x2C, 0x00};
// The store could not keep a flash or firmware change.
constexpr SenseTriple kWriteError{kKeyMediumError, 0x0C, 0x00};
}  // namespace sense

constexpr std::uint32_t kDefaultRunQuantum = 10000;
constexpr std::size_t kCommandLogCapacity = 4096;
constexpr std::size_t kBreakpointSlots = 5;
constexpr std::size_t kBootStorageMaxSectors = 8192;  // 4 MB of ICE storage
constexpr std::uint32_t kBootMaxSectorsPerTransfer = 16;
constexpr std::uint32_t kReadMaxSectorsPerTransfer = 32;   // the read-ahead window
constexpr std::uint32_t kWriteMaxSectorsPerTransfer = 8;

struct IceOptions {
  std::int32_t chipCode = 7;           // TK7325
  bool bootMode = false;               // start in the boot loader
  std::vector<std::uint8_t> flash;     // preloaded at address 0 after the erase
  std::uint32_t commandLatencyUs = 0;  // delay per command
  std::uint32_t sectorLatencyUs = 0;   // extra delay per 512-byte sector of data
  std::uint32_t runQuantum = kDefaultRunQuantum;
  std::string storeDir;                // keep flash and firmware here (IceStore); empty: in memory only
  std::uint32_t unplugAfter = 0;       // leaves the bus after answering this many commands; 0: never
};

enum class FaultKind : std::uint8_t {
  kOsError,         // the OS call fails with osError
  kCheckCondition,  // the ICE answers CHECK CONDITION with sense
  // The command is answered GOOD but its data phase stops `residual` bytes
  // short (at least one byte moves less, at most all of them), as the
  // pass-through port reports a residual: a data-in leaves the end of the
  // host's buffer untouched, a data-out reaches the ICE without its end
  // (zeros in its place). A command without data moves nothing either way.
  kShortTransfer,
  // The ICE leaves the bus at this command, as Unplug: the command and all
  // after it fail as on an unplugged disk until Replug.
  kUnplug,
};

struct CommandFault {
  FaultKind kind = FaultKind::kCheckCondition;
  std::uint32_t osError = 0;
  SenseTriple sense = sense::kInvalidField;
  std::uint32_t residual = 1;  // kShortTransfer: bytes not moved
};

// One command as received.
struct CommandRecord {
  std::array<std::uint8_t, 16> cdb{};
  bool toDevice = false;    // data-out
  std::uint32_t length = 0;  // data phase bytes
  std::uint8_t opcode() const { return cdb[0]; }
  std::uint8_t subop() const { return cdb[1]; }
};

class SimulatedIce {
 public:
  // `deviceGoneError` is the OS error code of a disk that is no longer
  // connected, answered while unplugged and on ports of an earlier
  // enumeration.
  SimulatedIce(std::uint32_t id, const SimChipModel& model, const IceOptions& options,
               std::uint32_t deviceGoneError);
  SimulatedIce(const SimulatedIce&) = delete;
  SimulatedIce& operator=(const SimulatedIce&) = delete;

  // Keeps the flash and the installed firmware in `directory` from now on
  // (see IceStore). A stored flash replaces the erased one unless
  // `keepPreload` (options.flash was given: it wins and is stored); a stored
  // valid firmware makes the ICE start in firmware mode. False, with the
  // reason, for a store file that cannot be used or written. Call before the
  // ICE is plugged in.
  bool OpenStore(const std::string& directory, bool keepPreload, std::string* error);

  // Puts the ICE back in the state its constructor leaves with `options`
  // (same number and model): the core power-cycled and its flash erased and
  // preloaded, the boot storage, upload, firmware, registers, breakpoints,
  // faults, settings and command log dropped, plugged at generation 0, no
  // store. For running many short sessions on one object; it allocates
  // little, unlike a new ICE with its 128 KB of core memory.
  void Reset(const IceOptions& options);

  std::uint32_t Id() const { return id_; }
  const std::string& SerialNumber() const { return serial_; }
  const SimChipModel& Model() const { return model_; }

  // --- what the port and the device source call ---
  // One pass-through request on a port opened at `generation`.
  morvid::platform::ScsiOutcome Execute(const morvid::platform::ScsiRequest& request, std::uint32_t generation);
  // The device as an enumeration sees it now: false while unplugged. A
  // restart pending since a jump completes here (new generation).
  bool Enumerate(std::uint32_t* generation);
  // The current generation, or nothing while unplugged (opening fails).
  std::optional<std::uint32_t> OpenGeneration();

  // --- state for tests ---
  bool InBootMode();
  bool TargetRunning();
  std::optional<std::uint16_t> BreakpointAt(std::size_t slot);
  std::uint8_t TargetRegister(std::uint16_t address);  // 0x4000-0x40FF
  std::uint8_t IdentityByte(std::uint8_t address);
  // The whole identity page, and the register file 0x4000-0x40FF, at once.
  std::array<std::uint8_t, 256> IdentityPage();
  std::array<std::uint8_t, 256> RegisterFile();
  std::map<std::uint32_t, std::uint32_t> BootRegisters();
  std::uint8_t LastEntryCode();
  // The firmware the ICE runs after an update, or empty.
  std::vector<std::uint8_t> InstalledFirmware();
  // Runs `action` on the core under the ICE's lock.
  void WithTarget(const std::function<void(morvid::core8051::Cpu8051&)>& action);
  morvid::core8051::Cpu8051& Cpu() { return cpu_; }

  // --- plugging and faults ---
  void Unplug();
  void Replug();  // back at the next enumeration; earlier ports stay dead
  bool IsPlugged();
  // The nth command from now (1 = the next one) and the `times` - 1 after it fail.
  void FailCommand(std::uint32_t nth, const CommandFault& fault, std::uint32_t times = 1);
  // Drops every fault scheduled by FailCommand that has not fired yet.
  void CancelFaults();
  void SetStayInBootMode(bool on);
  // While set, every FD 01 answers CHECK CONDITION with `refusal`.
  void SetRefuseBreakpoints(bool on, SenseTriple refusal = sense::kInvalidField);
  // While set, each flash write is followed by the byte at `address` being inverted.
  void SetFlashCorruption(std::optional<std::uint16_t> address);
  void SetNeverHalt(bool on);  // halts are acknowledged and ignored
  void SetLatency(std::uint32_t commandUs, std::uint32_t sectorUs);
  void SetRunQuantum(std::uint32_t instructions);

  // --- command log ---
  std::vector<CommandRecord> CommandLog();
  std::uint64_t CommandsReceived();  // including those dropped from the bounded log
  void ClearCommandLog();

 private:
  struct Answer;
  class BootStorage {
   public:
    bool Write(std::uint32_t address, const std::uint8_t* data, std::uint32_t sectors);
    void Read(std::uint32_t address, std::uint8_t* out, std::uint32_t sectors) const;

   private:
    std::map<std::uint32_t, std::array<std::uint8_t, 512>> sectors_;
  };
  // The firmware file being written: its size in sectors (bytes 10..13 of
  // its writes) and the sectors received so far.
  struct FirmwareUpload {
    std::uint32_t totalSectors = 0;  // 0: no file in progress
    std::set<std::uint32_t> received;
    bool Complete() const { return totalSectors != 0 && received.size() == totalSectors; }
  };

  // Dispatch (lock held).
  Answer Dispatch(const morvid::platform::ScsiRequest& request);
  Answer DispatchBoot(const std::uint8_t* cdb, const morvid::platform::ScsiRequest& request);
  Answer DispatchFirmware(const std::uint8_t* cdb, const morvid::platform::ScsiRequest& request);
  Answer DeviceKind(const morvid::platform::ScsiRequest& request);
  Answer Control(const std::uint8_t* cdb, const morvid::platform::ScsiRequest& request);
  Answer Breakpoint(const std::uint8_t* cdb, const morvid::platform::ScsiRequest& request);
  Answer FlashCrc(const std::uint8_t* cdb, const morvid::platform::ScsiRequest& request);
  Answer Status(const std::uint8_t* cdb, const morvid::platform::ScsiRequest& request);
  Answer ByteAccess(const std::uint8_t* cdb, const morvid::platform::ScsiRequest& request, bool write);
  Answer Erase(const std::uint8_t* cdb, const morvid::platform::ScsiRequest& request);
  Answer SectorTransfer(const std::uint8_t* cdb, const morvid::platform::ScsiRequest& request, bool write);
  Answer ResetTarget(const morvid::platform::ScsiRequest& request);
  Answer EntryCommand(const std::uint8_t* cdb, const morvid::platform::ScsiRequest& request);
  Answer FirmwareWrite(const std::uint8_t* cdb, const morvid::platform::ScsiRequest& request);
  Answer StorageWrite(const std::uint8_t* cdb, const morvid::platform::ScsiRequest& request);
  Answer StorageRead(const std::uint8_t* cdb, const morvid::platform::ScsiRequest& request);
  Answer BootRegisterWrite(const std::uint8_t* cdb, const morvid::platform::ScsiRequest& request);
  Answer BootReset(const morvid::platform::ScsiRequest& request);
  Answer Jump(const std::uint8_t* cdb, const morvid::platform::ScsiRequest& request);
  std::optional<SenseTriple> CheckUploadedFirmware(std::vector<std::uint8_t>* firmware) const;

  // The identity bytes and registers the model fixes.
  void SetModelBytes();
  void EraseFlash();
  std::vector<std::uint8_t> FlashImage() const;
  // Keeps the flash in the store, if any; the sense of a failure.
  std::optional<SenseTriple> PersistFlash();
  void AdvanceTarget();
  morvid::core8051::BreakpointSet ArmedBreakpoints() const;
  std::optional<SenseTriple> AccessByte(std::uint8_t space, std::uint16_t address, bool write, std::uint8_t& value);
  void Record(const morvid::platform::ScsiRequest& request);
  std::optional<CommandFault> TakeFault();
  // Answers the request with its data phase `residual` bytes short.
  Answer DispatchShort(const morvid::platform::ScsiRequest& request, std::uint32_t residual);

  const std::uint32_t id_;
  const std::string serial_;
  const SimChipModel model_;
  const std::uint32_t deviceGoneError_;

  ArrivalOrderLock lock_;
  morvid::core8051::Cpu8051 cpu_;
  bool bootMode_;
  bool restartPending_ = false;
  BootStorage bootStorage_;
  FirmwareUpload upload_;
  std::vector<std::uint8_t> installedFirmware_;
  std::optional<IceStore> store_;
  std::map<std::uint32_t, std::uint32_t> bootRegisters_;
  bool running_ = false;
  std::array<std::optional<std::uint16_t>, kBreakpointSlots> breakpoints_{};
  std::array<std::uint8_t, 256> identityPage_{};
  std::array<std::uint8_t, 256> registers_{};  // 0x4000-0x40FF
  std::uint8_t lastEntryCode_ = 0;

  bool plugged_ = true;
  std::uint32_t generation_ = 0;

  struct ScheduledFault {
    std::uint64_t first;  // command number (1-based count of received commands)
    std::uint64_t last;
    CommandFault fault;
  };
  std::vector<ScheduledFault> faults_;
  bool stayInBoot_ = false;
  bool refuseBreakpoints_ = false;
  SenseTriple breakpointRefusal_ = sense::kInvalidField;
  std::optional<std::uint16_t> corruptAddress_;
  bool neverHalt_ = false;
  std::uint32_t commandLatencyUs_ = 0;
  std::uint32_t sectorLatencyUs_ = 0;
  std::uint32_t runQuantum_ = kDefaultRunQuantum;
  std::uint32_t unplugAfter_ = 0;

  std::deque<CommandRecord> log_;
  std::uint64_t received_ = 0;
};

}  // namespace simice
