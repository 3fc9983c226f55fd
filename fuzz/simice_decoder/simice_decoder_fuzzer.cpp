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
// One ICE per chip model lives for the whole process and is Reset before
// each input, which is far cheaper than building one (128 KB of core memory
// each time). Each input first checks that the reset ICE shows exactly what a
// newly built one of its chip and mode shows, so no input's state reaches the
// next and a finding reproduces from its file alone.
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
    const std::size_t got = std::min(count, size_ - std::min(at_, size_));
    std::memcpy(out, data_ + at_, got);
    std::memset(out + got, 0, count - got);
    at_ += got;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// What the ICE's public interface shows of its own state.
struct IceState {
  std::array<std::uint8_t, 256> identity{};
  std::array<std::uint8_t, 256> registers{};
  std::map<std::uint32_t, std::uint32_t> bootRegisters;
  std::vector<std::uint8_t> firmware;
  std::array<std::optional<std::uint16_t>, simice::kBreakpointSlots> breakpoints{};
  bool running = false;
  bool bootMode = false;
  std::uint8_t entryCode = 0;
  bool operator==(const IceState&) const = default;
};

// Everything the public interface shows: the target's code, xdata, internal
// RAM, SFRs and PC, and the ICE's own state.
struct Snapshot {
  std::vector<std::uint8_t> target = std::vector<std::uint8_t>(kTargetSnapshotBytes);
  IceState ice;
  bool operator==(const Snapshot&) const = default;
};

// The snapshot helpers run around every command and would dominate the run
// time with coverage tracing; they are the oracle, not code under test.
#define MORVID_ORACLE __attribute__((no_sanitize("coverage")))

// The target's SFRs through ReadSfr (PSW and SBUF read differently from
// their storage), then the PC.
MORVID_ORACLE void CopyRegisters(const morvid::core8051::Cpu8051& cpu, std::uint8_t* out) {
  for (std::uint32_t a = kSfrFirst; a < kInternalRamSize; ++a) *out++ = cpu.ReadSfr(static_cast<std::uint8_t>(a));
  *out++ = static_cast<std::uint8_t>(cpu.Pc() >> 8);
  *out = static_cast<std::uint8_t>(cpu.Pc());
}

constexpr std::size_t kRegistersAt = 2 * kSpaceSize + kInternalRamSize;

// Calls visit(memory, offset in Snapshot::target) for each of the core's
// memories in snapshot order.
template <typename Visit>
MORVID_ORACLE void ForEachMemory(const morvid::core8051::Cpu8051& cpu, Visit&& visit) {
  visit(cpu.CodeSpace().data(), 0, cpu.CodeSpace().size());
  visit(cpu.XdataSpace().data(), kSpaceSize, cpu.XdataSpace().size());
  visit(cpu.InternalRam().data(), 2 * kSpaceSize, cpu.InternalRam().size());
}

MORVID_ORACLE void TakeIceState(simice::SimulatedIce& ice, IceState& s) {
  s.identity = ice.IdentityPage();
  s.registers = ice.RegisterFile();
  s.bootRegisters = ice.BootRegisters();
  s.firmware = ice.InstalledFirmware();
  for (std::size_t slot = 0; slot < s.breakpoints.size(); ++slot) s.breakpoints[slot] = ice.BreakpointAt(slot);
  s.running = ice.TargetRunning();
  s.bootMode = ice.InBootMode();
  s.entryCode = ice.LastEntryCode();
}

// Fills `s` in place: its buffers are reused from one command to the next.
MORVID_ORACLE void Take(simice::SimulatedIce& ice, Snapshot& s) {
  ice.WithTarget([&](morvid::core8051::Cpu8051& cpu) {
    ForEachMemory(cpu, [&](const std::uint8_t* memory, std::size_t at, std::size_t bytes) {
      std::memcpy(s.target.data() + at, memory, bytes);
    });
    CopyRegisters(cpu, s.target.data() + kRegistersAt);
  });
  TakeIceState(ice, s.ice);
}

// Whether the ICE shows exactly `s`, compared in place rather than through a
// second copy of the memories.
MORVID_ORACLE bool Shows(simice::SimulatedIce& ice, const Snapshot& s) {
  static IceState now;
  bool same = true;
  ice.WithTarget([&](morvid::core8051::Cpu8051& cpu) {
    ForEachMemory(cpu, [&](const std::uint8_t* memory, std::size_t at, std::size_t bytes) {
      same = same && std::memcmp(s.target.data() + at, memory, bytes) == 0;
    });
    std::array<std::uint8_t, kTargetSnapshotBytes - kRegistersAt> registers;
    CopyRegisters(cpu, registers.data());
    same = same && std::memcmp(s.target.data() + kRegistersAt, registers.data(), registers.size()) == 0;
  });
  TakeIceState(ice, now);
  return same && now == s.ice;
}

simice::IceOptions OptionsFor(const simice::SimChipModel& model, bool bootMode) {
  simice::IceOptions options;
  options.chipCode = model.code;
  options.bootMode = bootMode;
  options.runQuantum = kRunQuantum;
  return options;
}

// One ICE per chip model for the process, and what a newly built one shows
// in each mode (index: boot mode).
struct ReusedIce {
  std::unique_ptr<simice::SimulatedIce> ice;
  std::array<Snapshot, 2> asBuilt;
};

ReusedIce& IceFor(const simice::SimChipModel& model) {
  static std::map<std::int32_t, ReusedIce> ices;
  ReusedIce& reused = ices[model.code];
  if (!reused.ice) {
    for (const bool boot : {false, true}) {
      simice::SimulatedIce built(1, model, OptionsFor(model, boot), kDeviceGoneError);
      Take(built, reused.asBuilt[boot]);
    }
    reused.ice = std::make_unique<simice::SimulatedIce>(1, model, OptionsFor(model, false), kDeviceGoneError);
  }
  return reused;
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
  const bool bootMode = (setup & 1) != 0;
  ReusedIce& reused = IceFor(model);
  simice::SimulatedIce& ice = *reused.ice;
  ice.Reset(OptionsFor(model, bootMode));

  // Kept across inputs for their buffers only: each is filled before use.
  static Snapshot before;
  std::uint32_t generation = 0;
  Check(ice.Enumerate(&generation));
  Take(ice, before);
  Check(before == reused.asBuilt[bootMode]);
  for (std::size_t n = 0; n < kMaxCommands && !input.Empty(); ++n) {
    const std::uint8_t flags = input.Byte();
    const std::uint32_t length = ((input.Byte() << 8) | input.Byte()) % (kMaxDataPhase + 1);
    std::array<std::uint8_t, kBlockBytes> block{};
    input.Fill(block.data(), block.size());
    if (!(flags & kKeepSignature)) std::memcpy(block.data() + kSignatureAt, kSignature, sizeof kSignature);
    if (flags & kEnumerateFirst) {
      Check(ice.Enumerate(&generation));
      Take(ice, before);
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
    const bool modeOfCommand = before.ice.bootMode;
    const ScsiOutcome outcome = ice.Execute(request, generation);

    Check(outcome.osCallSucceeded);
    Check(outcome.transferred <= length);
    if (out && buffer) Check(std::equal(sent.begin(), sent.end(), buffer.get()));
    if (outcome.scsiStatus == 0) {
      Check(outcome.senseLength == 0);
      Check(block[kSignatureAt] == kSignature[0] && block[kSignatureAt + 1] == kSignature[1]);
      Check(Answerable(modeOfCommand, block[0], block[1]));
      Take(ice, before);
      continue;
    }
    Check(outcome.scsiStatus == kCheckCondition);
    Check(outcome.transferred == 0);
    Check(outcome.senseLength == kFixedSenseLength && outcome.sense[0] == kFixedSenseCurrent);
    Check(outcome.sense[kSenseKeyAt] == simice::sense::kKeyIllegalRequest);
    Check(KnownIllegalRequestAsc(outcome.sense[kSenseAscAt]));
    Check(Shows(ice, before));
  }
  return 0;
}
