// Values and records the ICE link shares with its callers: memory types,
// command time-outs, the register record, the configuration-word block and
// the boot-loader transfer steps.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace kvcomm {

constexpr uint32_t kSectorSize = 512;
constexpr uint32_t kCommandTimeoutSeconds = 10;
constexpr uint32_t kSectorTimeoutSeconds = 2;
constexpr uint16_t kCommandAttempts = 3;

// Byte 6 of the sector transfers.
enum MemoryType : int32_t {
  kMemoryDirectRam = 1,    // internal RAM 0x00-0x7F, register banks included
  kMemoryIndirectRam = 2,  // internal RAM 0x00-0xFF
  kMemorySfr = 4,          // special function registers 0x80-0xFF
  kMemoryCode = 5,         // flash
  kMemoryXdata = 0x13,     // external data
};

// Control codes of SendControl.
enum ControlCode : uint8_t {
  kControlHalt = 1,
  kControlGo = 2,
  kControlStep = 4,
  kControlFirmwareChecked = 6,
  kControlDownloadDone = 7,
};

// Run-status word (ReadStatus selector 1): bits 0x18 equal 0x10 mean halted.
constexpr uint16_t kRunStateMask = 0x18;
constexpr uint16_t kRunStateHalted = 0x10;
enum StatusSelector : uint8_t { kStatusProgramCounter = 0, kStatusRunState = 1 };

// DeviceKind of the connection.
constexpr uint16_t kDeviceKindBootMode = 0x20;
constexpr uint16_t kDeviceKindFirmware = 0x11;

// DownloadOptions cache switches that turn on sector read-ahead.
constexpr uint32_t kOptionCacheXdata = 0x2;
constexpr uint32_t kOptionCacheCode = 0x4;

// What a sector read received, for a caller that keeps copies of target
// memory: the range the read set out to fetch (the request, or the whole
// read-ahead window around it) and the bytes that arrived, in order, from
// its start. A read that failed part-way holds the bytes of the transfers
// before the failure; the rest of the range, `span - bytes.size()` bytes,
// was not received.
struct SectorFetch {
  uint32_t address = 0;  // full target address (space byte included) of bytes[0]
  uint32_t span = 0;     // bytes the read set out to fetch
  std::vector<uint8_t> bytes;

  bool Complete() const { return bytes.size() == span; }
};

// The CPU registers AccessRegisters moves; R0-R7 are those of the bank PSW selects.
struct CpuRegisters {
  uint8_t r[8] = {};
  uint8_t sp = 0;
  uint8_t psw = 0;
  uint8_t b = 0;
  uint8_t acc = 0;
  uint8_t dpl = 0;
  uint8_t dph = 0;
};

// The configuration-word block: count (normally 4), register addresses, values
// (the low byte of each value is the configuration byte).
struct ConfigWords {
  uint16_t count = 0;
  uint16_t addresses[4] = {};
  uint16_t values[4] = {};
};

// Register pairs a register-list step can hold.
constexpr uint32_t kMaxBootRegisters = 100;

// What a boot-loader transfer step needs of a boot-script action.
struct BootTransferStep {
  uint32_t address = 0;
  uint32_t length = 0;
  int32_t chipTypeIndex = 0;  // the action's kind
  bool readBackVerify = false;
  std::string commandId;      // raw command text, "FF 2A 00 ..."
  std::string codeFile;
  // The pairs a register list writes: the first registerCount entries of
  // the two arrays.
  uint32_t registerCount = 0;
  std::vector<uint32_t> registerAddresses;
  std::vector<uint32_t> registerValues;
};

}  // namespace kvcomm
