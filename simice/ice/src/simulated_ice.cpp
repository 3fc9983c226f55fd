// The ICE's front: the port's request in, a SCSI outcome out. Plugging,
// enumeration generations, the signature check, the device-kind query, the
// store, fault injection, latency and the command log live here; the
// commands themselves in target_commands.cpp (firmware mode) and
// boot_loader.cpp (boot mode).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "cdb_layout.h"
#include "ice_answer.h"
#include "simice/simulated_ice.h"

namespace simice {
namespace {

using morvid::platform::ScsiOutcome;
using morvid::platform::ScsiRequest;

// The SCSI CHECK CONDITION status, which FillSense pairs with sense data.
constexpr std::uint8_t kScsiStatusCheckCondition = 0x02;
// Fixed-format sense data.
constexpr std::uint8_t kSenseResponseCurrent = 0x70;
// These are byte offsets within the 18-byte fixed-format sense data.
constexpr std::size_t kSenseKeyByte = 2;
constexpr std::size_t kSenseAdditionalLengthByte = 7;
constexpr std::size_t kSenseAscByte = 12;
constexpr std::size_t kSenseAscqByte = 13;
constexpr std::uint8_t kSenseFixedLength = 18;
constexpr std::uint32_t kSerialDigits = 10;

// A uint32_t has at most ten digits, so every serial is "SIMICE" plus exactly ten zero-padded
// digits; id 42 gives "SIMICE0000000042".
std::string SerialFor(std::uint32_t id) {
  char text[32];
  std::snprintf(text, sizeof text, "SIMICE%0*u", static_cast<int>(kSerialDigits), static_cast<unsigned>(id));
  return text;
}

void FillSense(ScsiOutcome& outcome, const SenseTriple& sense) {
  outcome.scsiStatus = kScsiStatusCheckCondition;
  outcome.sense[0] = kSenseResponseCurrent;
  outcome.sense[kSenseKeyByte] = sense.key;
  // The additional length counts the bytes after byte 7: 18 - 8 = 10.
  outcome.sense[kSenseAdditionalLengthByte] = kSenseFixedLength - (kSenseAdditionalLengthByte + 1);
  outcome.sense[kSenseAscByte] = sense.asc;
  outcome.sense[kSenseAscqByte] = sense.ascq;
  outcome.senseLength = kSenseFixedLength;
}

// Dispatch refuses any CDB whose two bytes at cdb::kSignature do not match.
bool HasSignature(const std::uint8_t* bytes) {
  return bytes[cdb::kSignature] == cdb::kSignature0 && bytes[cdb::kSignature + 1] == cdb::kSignature1;
}

}  // namespace

// The serial is derived from the id, and runQuantum is at least 1.
SimulatedIce::SimulatedIce(std::uint32_t id, const SimChipModel& model, const IceOptions& options,
                           std::uint32_t deviceGoneError)
    : id_(id),
      serial_(SerialFor(id)),
      model_(model),
      deviceGoneError_(deviceGoneError),
      cpu_(model.flashSize),
      bootMode_(options.bootMode),
      commandLatencyUs_(options.commandLatencyUs),
      sectorLatencyUs_(options.sectorLatencyUs),
      runQuantum_(std::max<std::uint32_t>(options.runQuantum, 1)),
      unplugAfter_(options.unplugAfter) {
  // The flash is erased before the preload is loaded at address 0; after that the model's identity
  // and register bytes are set.
  EraseFlash();
  cpu_.LoadCode(0, options.flash);
  SetModelBytes();
}

// Shared by the constructor and Reset. It sets identity bytes 0 and 1 and registers 0x04 and 0x0D
// from the model. Reset zeroes both arrays first.
void SimulatedIce::SetModelBytes() {
  identityPage_[0] = model_.family;
  identityPage_[1] = model_.type;
  registers_[0x04] = model_.register4004;
  registers_[0x0D] = model_.register400D;
}

// Under the lock, returns every piece of state to what a fresh ICE with these options would have.
// The ICE is plugged again at generation 0, with faults, command log and counter cleared and the
// store detached.
void SimulatedIce::Reset(const IceOptions& options) {
  std::lock_guard lock(lock_);
  cpu_.PowerCycle();
  EraseFlash();
  cpu_.LoadCode(0, options.flash);
  bootMode_ = options.bootMode;
  restartPending_ = false;
  bootStorage_ = BootStorage{};
  upload_ = FirmwareUpload{};
  installedFirmware_.clear();
  store_.reset();
  bootRegisters_.clear();
  running_ = false;
  breakpoints_ = {};
  identityPage_ = {};
  registers_ = {};
  // This must follow the zeroing of identityPage_ and registers_, or the model bytes would be
  // lost.
  SetModelBytes();
  lastEntryCode_ = 0;
  plugged_ = true;
  generation_ = 0;
  faults_.clear();
  stayInBoot_ = false;
  refuseBreakpoints_ = false;
  breakpointRefusal_ = sense::kInvalidField;
  corruptAddress_.reset();
  neverHalt_ = false;
  commandLatencyUs_ = options.commandLatencyUs;
  sectorLatencyUs_ = options.sectorLatencyUs;
  runQuantum_ = std::max<std::uint32_t>(options.runQuantum, 1);
  unplugAfter_ = options.unplugAfter;
  log_.clear();
  received_ = 0;
}

// Under the lock, checks plug state and generation, records the command, computes the delay, then
// applies a scheduled fault or dispatches. A port opened before a re-enumeration carries an old
// generation and gets the device-gone error. The sleep happens after the lock is released, and the
// early gone return sleeps not at all.
ScsiOutcome SimulatedIce::Execute(const ScsiRequest& request, std::uint32_t generation) {
  ScsiOutcome outcome;
  std::uint32_t delayUs = 0;
  {
    std::lock_guard lock(lock_);
    // A cable pulled after the given number of answers: the ICE is gone from
    // then on, as Unplug leaves it.
    if (unplugAfter_ != 0 && received_ >= unplugAfter_) plugged_ = false;
    if (!plugged_ || generation != generation_) {
      outcome.osCallSucceeded = false;
      outcome.osError = deviceGoneError_;
      return outcome;
    }
    Record(request);
    // A partial sector counts as a whole one. With 1000 µs per sector, one sector plus one byte of
    // data adds 2000 µs to the command latency.
    delayUs = commandLatencyUs_ + sectorLatencyUs_ * ((request.dataLength + cdb::kSectorSize - 1) / cdb::kSectorSize);
    // TakeFault runs after Record, so received_ already includes this command when fault windows
    // are matched.
    const std::optional<CommandFault> fault = TakeFault();
    // An unplug fault leaves the ICE gone for later commands as well. An OS-error or
    // check-condition fault affects only this command.
    if (fault && fault->kind == FaultKind::kUnplug) {
      plugged_ = false;
      outcome.osCallSucceeded = false;
      outcome.osError = deviceGoneError_;
    } else if (fault && fault->kind == FaultKind::kOsError) {
      outcome.osCallSucceeded = false;
      outcome.osError = fault->osError;
    } else if (fault && fault->kind == FaultKind::kCheckCondition) {
      outcome.osCallSucceeded = true;
      FillSense(outcome, fault->sense);
    } else {
      // Any other fault kind runs the command with a transfer cut short by the fault's residual.
      const Answer answer = fault ? DispatchShort(request, fault->residual) : Dispatch(request);
      outcome.osCallSucceeded = true;
      if (answer.good) {
        // A data-out phase the ICE accepted moved all of it, unless cut short.
        const bool toDevice = request.direction == morvid::platform::ScsiDirection::kToDevice;
        // A short run reports answer.transferred, which DispatchShort has set to the bytes that
        // crossed.
        outcome.transferred = toDevice && !fault ? request.dataLength : answer.transferred;
      } else {
        FillSense(outcome, answer.sense);
      }
    }
  }
  if (delayUs != 0) std::this_thread::sleep_for(std::chrono::microseconds(delayUs));
  return outcome;
}

// The CDB length and signature are checked first. The device-kind query is answered in both modes,
// and every other opcode goes to the boot or firmware dispatcher.
SimulatedIce::Answer SimulatedIce::Dispatch(const ScsiRequest& request) {
  if (request.cdb == nullptr || request.cdbLength != cdb::kLength) return Answer::Check(sense::kInvalidField);
  const std::uint8_t* bytes = request.cdb;
  if (!HasSignature(bytes)) return Answer::Check(sense::kInvalidField);
  if (bytes[cdb::kOpcode] == cdb::opcode::kDeviceKind) {
    if (bytes[cdb::kSubOperation] != cdb::subop::kDeviceKindQuery) return Answer::Check(sense::kInvalidOpcode);
    return DeviceKind(request);
  }
  return bootMode_ ? DispatchBoot(bytes, request) : DispatchFirmware(bytes, request);
}

SimulatedIce::Answer SimulatedIce::DispatchShort(const ScsiRequest& request, std::uint32_t residual) {
  if (request.data == nullptr || request.dataLength == 0) return Dispatch(request);
  // The residual is clamped to 1 through dataLength. Example: length 512 with residual 0 moves 511
  // bytes, and residual 600 moves 0.
  const std::uint32_t moved = request.dataLength - std::min(std::max<std::uint32_t>(residual, 1), request.dataLength);
  // The command runs on a buffer of its own: only `moved` bytes cross the
  // bus, in either direction.
  std::vector<std::uint8_t> staged(request.dataLength, 0);
  const bool toDevice = request.direction == morvid::platform::ScsiDirection::kToDevice;
  // For data-out, only the first `moved` bytes reach the command; the rest of the staged buffer
  // stays zero.
  if (toDevice) std::copy_n(request.data, moved, staged.begin());
  ScsiRequest inner = request;
  inner.data = staged.data();
  Answer answer = Dispatch(inner);
  // A failing answer is returned as it stands, and nothing is copied back.
  if (!answer.good) return answer;
  // For data-in, the caller sees at most `moved` bytes and no more than the command produced.
  if (!toDevice) std::copy_n(staged.begin(), std::min(moved, answer.transferred), request.data);
  answer.transferred = moved;
  return answer;
}

// One byte of data-in: 0x00 in boot mode, 0x01 in firmware mode. A failed phase check answers with
// its sense instead.
SimulatedIce::Answer SimulatedIce::DeviceKind(const ScsiRequest& request) {
  constexpr std::uint8_t kBootLoaderKind = 0x00;
  constexpr std::uint8_t kFirmwareKind = 0x01;
  if (const PhaseCheck bad = DataIn(request, 1)) return Answer::Check(*bad);
  request.data[0] = bootMode_ ? kBootLoaderKind : kFirmwareKind;
  return Answer::Good(1);
}

// The firmware file is read before the flash file, and a refused file of either kind fails before
// any state changes. With keepPreload the stored flash is ignored and the preload overwrites it in
// the store. Without it, a stored flash replaces the code. The store is attached only on success.
bool SimulatedIce::OpenStore(const std::string& directory, bool keepPreload, std::string* error) {
  std::lock_guard lock(lock_);
  IceStore store(directory, serial_);
  std::vector<std::uint8_t> firmwareImage;
  if (store.LoadFirmware(&firmwareImage, error) == StoreLoad::kRefused) return false;
  std::vector<std::uint8_t> flash;
  const StoreLoad flashLoad = store.LoadFlash(model_.flashSize, &flash, error);
  if (flashLoad == StoreLoad::kRefused) return false;
  if (flashLoad == StoreLoad::kLoaded && !keepPreload) cpu_.LoadCode(0, flash);
  if (keepPreload && !store.SaveFlash(FlashImage(), error)) return false;
  if (!firmwareImage.empty()) {
    // An ICE keeps its installed firmware across power cycles.
    installedFirmware_ = std::move(firmwareImage);
    bootMode_ = false;
  }
  store_ = std::move(store);
  return true;
}

// A pending restart completes here. The generation is bumped so earlier ports go stale, boot mode
// is left unless stayInBoot_ is set, and the target is halted and reset. An unplugged ICE is left
// out of the listing.
bool SimulatedIce::Enumerate(std::uint32_t* generation) {
  std::lock_guard lock(lock_);
  if (!plugged_) return false;
  if (restartPending_) {
    restartPending_ = false;
    ++generation_;
    if (!stayInBoot_) bootMode_ = false;
    running_ = false;
    cpu_.Reset();
  }
  *generation = generation_;
  return true;
}

// Gives the generation a new port must carry, or nullopt while unplugged.
std::optional<std::uint32_t> SimulatedIce::OpenGeneration() {
  std::lock_guard lock(lock_);
  if (!plugged_) return std::nullopt;
  return generation_;
}

// Keeps only the last kCommandLogCapacity records, dropping the oldest, with the CDB truncated to
// the record's size. Every recorded command adds one to received_.
void SimulatedIce::Record(const ScsiRequest& request) {
  CommandRecord record;
  if (request.cdb != nullptr) {
    std::copy_n(request.cdb, std::min<std::size_t>(request.cdbLength, record.cdb.size()), record.cdb.begin());
  }
  record.toDevice = request.direction == morvid::platform::ScsiDirection::kToDevice;
  record.length = request.dataLength;
  if (log_.size() == kCommandLogCapacity) log_.pop_front();
  log_.push_back(record);
  ++received_;
}

std::optional<CommandFault> SimulatedIce::TakeFault() {
  // Windows that are already over are dropped. The first window containing received_ wins, and a
  // fault stays in place through its whole window, so times > 1 repeats it.
  std::erase_if(faults_, [this](const ScheduledFault& entry) { return entry.last < received_; });
  for (const ScheduledFault& entry : faults_) {
    if (entry.first <= received_ && received_ <= entry.last) return entry.fault;
  }
  return std::nullopt;
}

// --- test access ---

bool SimulatedIce::InBootMode() {
  std::lock_guard lock(lock_);
  return bootMode_;
}

bool SimulatedIce::TargetRunning() {
  std::lock_guard lock(lock_);
  return running_;
}

std::optional<std::uint16_t> SimulatedIce::BreakpointAt(std::size_t slot) {
  std::lock_guard lock(lock_);
  // A slot past the end gives nullopt.
  return slot < breakpoints_.size() ? breakpoints_[slot] : std::nullopt;
}

// Reads through AccessByte in the register space. value starts at 0 and is whatever AccessByte
// leaves in it.
std::uint8_t SimulatedIce::TargetRegister(std::uint16_t address) {
  std::lock_guard lock(lock_);
  std::uint8_t value = 0;
  AccessByte(cdb::kSpaceRegister, address, false, value);
  return value;
}

std::uint8_t SimulatedIce::IdentityByte(std::uint8_t address) {
  std::lock_guard lock(lock_);
  // address is a uint8_t, so it always falls inside the 256-byte page.
  return identityPage_[address];
}

std::array<std::uint8_t, 256> SimulatedIce::IdentityPage() {
  std::lock_guard lock(lock_);
  return identityPage_;
}

std::array<std::uint8_t, 256> SimulatedIce::RegisterFile() {
  std::lock_guard lock(lock_);
  return registers_;
}

std::map<std::uint32_t, std::uint32_t> SimulatedIce::BootRegisters() {
  std::lock_guard lock(lock_);
  return bootRegisters_;
}

std::uint8_t SimulatedIce::LastEntryCode() {
  std::lock_guard lock(lock_);
  return lastEntryCode_;
}

std::vector<std::uint8_t> SimulatedIce::InstalledFirmware() {
  std::lock_guard lock(lock_);
  return installedFirmware_;
}

// The action runs with the ICE's lock held, so no command runs while it does.
void SimulatedIce::WithTarget(const std::function<void(morvid::core8051::Cpu8051&)>& action) {
  std::lock_guard lock(lock_);
  action(cpu_);
}

// --- plugging and faults ---

void SimulatedIce::Unplug() {
  // Commands and enumeration fail until Replug. The generation is left as it is.
  std::lock_guard lock(lock_);
  plugged_ = false;
}

// Does nothing if the ICE is already plugged. Otherwise it bumps the generation, so ports opened
// before the unplug stay dead, and halts and resets the target.
void SimulatedIce::Replug() {
  std::lock_guard lock(lock_);
  if (plugged_) return;
  plugged_ = true;
  ++generation_;
  running_ = false;
  cpu_.Reset();
}

bool SimulatedIce::IsPlugged() {
  std::lock_guard lock(lock_);
  return plugged_;
}

void SimulatedIce::FailCommand(std::uint32_t nth, const CommandFault& fault, std::uint32_t times) {
  std::lock_guard lock(lock_);
  // nth counts from now, 1 being the next command, and 0 for nth or times counts as 1. Example:
  // with received_ 10, nth 2 and times 3, commands 12 to 14 fail.
  const std::uint64_t first = received_ + std::max<std::uint32_t>(nth, 1);
  faults_.push_back(ScheduledFault{first, first + std::max<std::uint32_t>(times, 1) - 1, fault});
}

void SimulatedIce::CancelFaults() {
  std::lock_guard lock(lock_);
  // Drops every scheduled fault, including one whose window has already begun.
  faults_.clear();
}

void SimulatedIce::SetStayInBootMode(bool on) {
  std::lock_guard lock(lock_);
  stayInBoot_ = on;
}

void SimulatedIce::SetRefuseBreakpoints(bool on, SenseTriple refusal) {
  std::lock_guard lock(lock_);
  refuseBreakpoints_ = on;
  breakpointRefusal_ = refusal;
}

void SimulatedIce::SetFlashCorruption(std::optional<std::uint16_t> address) {
  std::lock_guard lock(lock_);
  corruptAddress_ = address;
}

void SimulatedIce::SetNeverHalt(bool on) {
  std::lock_guard lock(lock_);
  neverHalt_ = on;
}

void SimulatedIce::SetLatency(std::uint32_t commandUs, std::uint32_t sectorUs) {
  std::lock_guard lock(lock_);
  commandLatencyUs_ = commandUs;
  sectorLatencyUs_ = sectorUs;
}

void SimulatedIce::SetRunQuantum(std::uint32_t instructions) {
  std::lock_guard lock(lock_);
  // The quantum is at least 1, as in the constructor.
  runQuantum_ = std::max<std::uint32_t>(instructions, 1);
}

std::vector<CommandRecord> SimulatedIce::CommandLog() {
  std::lock_guard lock(lock_);
  // Oldest record first.
  return std::vector<CommandRecord>(log_.begin(), log_.end());
}

std::uint64_t SimulatedIce::CommandsReceived() {
  std::lock_guard lock(lock_);
  return received_;
}

void SimulatedIce::ClearCommandLog() {
  std::lock_guard lock(lock_);
  // received_ is kept, so FailCommand windows and unplug_after still count every command.
  log_.clear();
}

}  // namespace simice
