// Sends arbitrary command blocks with arbitrary data phases to a simulated
// ICE, in boot-loader or firmware mode, and checks the decoder's contract
// after every command:
//   - the request is answered (the ICE is plugged and the port current);
//   - `transferred` never exceeds the data phase;
//   - data-out bytes are only read, never changed;
//   - the data buffer has exactly the phase's size on the heap, so any access
//     past it is an AddressSanitizer report;
//   - only commands of the current mode with the signature 47 50 are accepted;
//   - a refused command answers CHECK CONDITION with fixed-format ILLEGAL
//     REQUEST sense and leaves everything the public interface shows of the
//     ICE and its target (memories, registers, breakpoints, run state, mode,
//     firmware) as it was.
//
// Input: byte 0 chooses the ICE (bit 0: boot mode; bits 4..7: chip code).
// Then one record per command:
//   flags     1 byte: bit 0 data out (else in), bit 1 keep bytes 14..15 as
//             given (else the signature is put there), bit 2 enumerate first
//             (completes a restart after a firmware jump), bit 3 no buffer
//   length    2 bytes, big-endian, modulo kMaxDataPhase + 1
//   block     16 bytes
//   data      `length` bytes for data out (missing ones are 0)
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "simice/chip_model.h"
#include "simice/simulated_ice.h"

namespace {

using morvid::platform::ScsiDirection;
using morvid::platform::ScsiOutcome;
using morvid::platform::ScsiRequest;

constexpr std::uint32_t kDeviceGoneError = 19;
constexpr std::int32_t kDefaultChipCode = 7;
constexpr std::size_t kMaxCommands = 24;
// One sector more than the largest transfer any command takes.
constexpr std::uint32_t kMaxDataPhase = (simice::kReadMaxSectorsPerTransfer + 1) * 512;
constexpr std::uint32_t kRunQuantum = 200;
constexpr std::size_t kBlockBytes = 16;
constexpr std::size_t kSignatureAt = 14;
constexpr std::uint8_t kSignature[2] = {0x47, 0x50};
constexpr std::uint8_t kCheckCondition = 0x02;
constexpr std::uint8_t kFixedSenseCurrent = 0x70;
constexpr std::uint8_t kFixedSenseLength = 18;
constexpr std::size_t kSenseKeyAt = 2;
constexpr std::size_t kSenseAscAt = 12;
constexpr std::uint16_t kRegisterFileBase = 0x4000;
constexpr std::uint32_t kSpaceSize = 0x10000;
constexpr std::uint32_t kInternalRamSize = 0x100;
constexpr std::uint32_t kSfrFirst = 0x80;
constexpr std::size_t kTargetSnapshotBytes = 2 * kSpaceSize + kInternalRamSize + (kInternalRamSize - kSfrFirst) + 2;

enum Flag : std::uint8_t { kDataOut = 1, kKeepSignature = 2, kEnumerateFirst = 4, kNoBuffer = 8 };

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool Empty() const { return at_ >= size_; }
  std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  void Fill(std::uint8_t* out, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) out[i] = Byte();
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// Everything the ICE's public interface shows of its state.
struct Snapshot {
  std::vector<std::uint8_t> target;  // code, xdata, internal RAM, SFRs, PC
  std::array<std::uint8_t, 256> identity{};
  std::array<std::uint8_t, 256> registers{};
  std::map<std::uint32_t, std::uint32_t> bootRegisters;
  std::vector<std::uint8_t> firmware;
  std::array<std::optional<std::uint16_t>, simice::kBreakpointSlots> breakpoints{};
  bool running = false;
  bool bootMode = false;
  std::uint8_t entryCode = 0;
  bool operator==(const Snapshot&) const = default;
};

// The core's memories and PC, copied without coverage tracing: the copy runs
// after every command and would otherwise dominate the run time.
__attribute__((no_sanitize("coverage"))) void CopyTarget(const morvid::core8051::Cpu8051& cpu, std::uint8_t* out) {
  for (std::uint32_t a = 0; a < kSpaceSize; ++a) *out++ = cpu.ReadCode(static_cast<std::uint16_t>(a));
  for (std::uint32_t a = 0; a < kSpaceSize; ++a) *out++ = cpu.ReadXdata(static_cast<std::uint16_t>(a));
  for (std::uint32_t a = 0; a < kInternalRamSize; ++a) *out++ = cpu.ReadIndirect(static_cast<std::uint8_t>(a));
  for (std::uint32_t a = kSfrFirst; a < kInternalRamSize; ++a) *out++ = cpu.ReadSfr(static_cast<std::uint8_t>(a));
  *out++ = static_cast<std::uint8_t>(cpu.Pc() >> 8);
  *out = static_cast<std::uint8_t>(cpu.Pc());
}

Snapshot Take(simice::SimulatedIce& ice) {
  Snapshot s;
  s.target.resize(kTargetSnapshotBytes);
  ice.WithTarget([&](morvid::core8051::Cpu8051& cpu) { CopyTarget(cpu, s.target.data()); });
  for (std::uint32_t a = 0; a < s.identity.size(); ++a) s.identity[a] = ice.IdentityByte(static_cast<std::uint8_t>(a));
  for (std::uint32_t a = 0; a < s.registers.size(); ++a) {
    s.registers[a] = ice.TargetRegister(static_cast<std::uint16_t>(kRegisterFileBase + a));
  }
  s.bootRegisters = ice.BootRegisters();
  s.firmware = ice.InstalledFirmware();
  for (std::size_t slot = 0; slot < s.breakpoints.size(); ++slot) s.breakpoints[slot] = ice.BreakpointAt(slot);
  s.running = ice.TargetRunning();
  s.bootMode = ice.InBootMode();
  s.entryCode = ice.LastEntryCode();
  return s;
}

// The commands each mode answers (opcode, sub-operation).
bool Answerable(bool bootMode, std::uint8_t op, std::uint8_t sub) {
  if (op == 0xF0) return sub == 0x01;
  if (bootMode) {
    if (op == 0xFD) return sub == 0x2A || sub == 0xFF || sub == 0xFE;
    return op == 0xFF && (sub == 0x2A || sub == 0x28 || sub == 0xFF);
  }
  if (op == 0xFD) {
    switch (sub) {
      case 0x00: case 0x01: case 0x02: case 0x03: case 0x04: case 0x05:
      case 0x20: case 0x28: case 0x2A: case 0xFF: case 0xFE:
        return true;
      default:
        return false;
    }
  }
  return op == 0xFF && sub == 0xFF;
}

bool KnownIllegalRequestAsc(std::uint8_t asc) {
  return asc == 0x1A || asc == 0x20 || asc == 0x21 || asc == 0x24 || asc == 0x2C;
}

void Check(bool property) {
  if (!property) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input input(data, size);
  const std::uint8_t setup = input.Byte();
  simice::SimChipModel model;
  if (!simice::ChipModelFor((setup >> 4) % 15 + 1, &model)) Check(simice::ChipModelFor(kDefaultChipCode, &model));
  simice::IceOptions options;
  options.chipCode = model.code;
  options.bootMode = (setup & 1) != 0;
  options.runQuantum = kRunQuantum;
  simice::SimulatedIce ice(1, model, options, kDeviceGoneError);

  std::uint32_t generation = 0;
  Check(ice.Enumerate(&generation));
  Snapshot before = Take(ice);
  for (std::size_t n = 0; n < kMaxCommands && !input.Empty(); ++n) {
    const std::uint8_t flags = input.Byte();
    const std::uint32_t length = ((input.Byte() << 8) | input.Byte()) % (kMaxDataPhase + 1);
    std::array<std::uint8_t, kBlockBytes> block{};
    input.Fill(block.data(), block.size());
    if (!(flags & kKeepSignature)) std::memcpy(block.data() + kSignatureAt, kSignature, sizeof kSignature);
    if (flags & kEnumerateFirst) {
      Check(ice.Enumerate(&generation));
      before = Take(ice);
    }

    const bool out = (flags & kDataOut) != 0;
    const bool noBuffer = (flags & kNoBuffer) != 0;
    // Exactly the phase's bytes, so that ASan sees any access beyond them.
    std::unique_ptr<std::uint8_t[]> buffer(noBuffer ? nullptr : new std::uint8_t[length]);
    std::vector<std::uint8_t> sent;
    if (buffer) {
      if (out) {
        input.Fill(buffer.get(), length);
        sent.assign(buffer.get(), buffer.get() + length);
      } else {
        std::memset(buffer.get(), 0xA5, length);
      }
    }

    ScsiRequest request;
    request.cdb = block.data();
    request.cdbLength = kBlockBytes;
    request.direction = out ? ScsiDirection::kToDevice : ScsiDirection::kFromDevice;
    request.data = buffer.get();
    request.dataLength = length;
    request.timeoutSeconds = 2;
    const bool bootMode = before.bootMode;
    const ScsiOutcome outcome = ice.Execute(request, generation);

    Check(outcome.osCallSucceeded);
    Check(outcome.transferred <= length);
    if (out && buffer) Check(std::equal(sent.begin(), sent.end(), buffer.get()));
    if (outcome.scsiStatus == 0) {
      Check(outcome.senseLength == 0);
      Check(block[kSignatureAt] == kSignature[0] && block[kSignatureAt + 1] == kSignature[1]);
      Check(Answerable(bootMode, block[0], block[1]));
      before = Take(ice);
      continue;
    }
    Check(outcome.scsiStatus == kCheckCondition);
    Check(outcome.transferred == 0);
    Check(outcome.senseLength == kFixedSenseLength && outcome.sense[0] == kFixedSenseCurrent);
    Check(outcome.sense[kSenseKeyAt] == simice::sense::kKeyIllegalRequest);
    Check(KnownIllegalRequestAsc(outcome.sense[kSenseAscAt]));
    Check(Take(ice) == before);
  }
  return 0;
}
