// A simulated ICE put back with Reset must be indistinguishable from a new
// one: same state through every accessor, and the same answers, byte for
// byte, to the same commands afterwards. Whatever the earlier session left
// (memories, breakpoints, faults, settings, a store, a newer generation)
// must not leak into the next one.
#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "raw_ice_fixture.h"
#include "simice/ice_firmware_format.h"

namespace simice_test {
namespace {

namespace fs = std::filesystem;
using morvid::platform::ScsiDirection;
using morvid::platform::ScsiOutcome;
using morvid::platform::ScsiRequest;

// Directions as the Execute request sees them: kIn is data from the ICE, kOut is data to it.
constexpr ScsiDirection kIn = ScsiDirection::kFromDevice;
constexpr ScsiDirection kOut = ScsiDirection::kToDevice;
constexpr int32_t kChip = 7;  // TK7325: 32 KB of flash

// Byte i is seed + 7i, reduced modulo 256. For example, seed 3 gives 3, 10, 17, and so on.
// Different seeds let the writes of different commands be told apart.
std::vector<uint8_t> Pattern(std::size_t bytes, uint8_t seed) {
  std::vector<uint8_t> data(bytes);
  for (std::size_t i = 0; i < bytes; ++i) data[i] = static_cast<uint8_t>(seed + i * 7);
  return data;
}

// The whole file, or nothing when there is none.
std::vector<uint8_t> ReadAll(const std::string& path) {
  // A path that cannot be opened yields an empty vector. The test reads that as "no store file".
  std::ifstream file(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// One probe step: the command block, its direction and the buffer of its data phase.
struct Command {
  Cdb cdb;
  ScsiDirection direction;
  std::vector<uint8_t> data;  // the data phase (data out as sent, data in as room)
};

// Sector `n` of a valid two-sector firmware file.
std::vector<uint8_t> FirmwareSector(std::size_t n) {
  // The resize to 1024 makes the file exactly two 512-byte sectors, so both slices, for n of 0 and
  // 1, are in range.
  std::vector<uint8_t> file = simice::firmware::BuildFirmware(Pattern(600, 1));
  file.resize(1024);
  return std::vector<uint8_t>(file.begin() + n * 512, file.begin() + (n + 1) * 512);
}

// Commands of both modes (each mode refuses the other's): memory and flash
// writes and reads, breakpoints, run control with status polls, byte access,
// the checksum, the entry code, erase, reset; the boot loader's register
// write, storage, a jump to half a firmware refused, a whole one uploaded
// and jumped to (the restart completes at the next enumeration).
std::vector<Command> Probe() {
  // The sector is filled with 0xFF except for an endless loop at 0. The SJMP offset 0xFD is -3, so
  // from the next address, 3, it jumps back to 0.
  std::vector<uint8_t> program(512, 0xFF);
  program[0] = 0x04;  // INC A
  program[1] = 0x80;  // SJMP 0x0000
  program[2] = 0xFD;
  // Probe builds a new list on each call, and Reply copies each buffer, so the used ICE and the
  // fresh ICE receive identical bytes.
  return {
      {Block({{0, 0xF0}, {1, 0x01}}), kIn, std::vector<uint8_t>(1)},
      {Block({{0, 0xFD}, {1, 0x2A}, {4, 0x01}, {6, 0x13}, {8, 16}}), kOut, Pattern(512, 3)},
      {Block({{0, 0xFD}, {1, 0x28}, {4, 0x01}, {6, 0x13}, {8, 32}}), kIn, std::vector<uint8_t>(512)},
      {Block({{0, 0xFD}, {1, 0x2A}, {6, 0x05}, {8, 3}}), kOut, program},
      {Block({{0, 0xFD}, {1, 0x28}, {6, 0x05}, {7, 0x02}}), kIn, std::vector<uint8_t>(512)},
      {Block({{0, 0xFD}, {1, 0x01}, {5, 0x02}, {7, 1}, {8, 0}}), kOut, {}},
      {Block({{0, 0xFD}, {1, 0x00}, {7, 2}}), kOut, {}},
      {Block({{0, 0xFD}, {1, 0x03}, {7, 1}}), kIn, std::vector<uint8_t>(2)},
      {Block({{0, 0xFD}, {1, 0x03}, {7, 0}}), kIn, std::vector<uint8_t>(2)},
      {Block({{0, 0xFD}, {1, 0x01}, {7, 0}, {8, 0}}), kOut, {}},
      {Block({{0, 0xFD}, {1, 0x00}, {7, 2}}), kOut, {}},
      {Block({{0, 0xFD}, {1, 0x03}, {7, 1}}), kIn, std::vector<uint8_t>(2)},
      {Block({{0, 0xFD}, {1, 0x00}, {7, 1}}), kOut, {}},
      {Block({{0, 0xFD}, {1, 0x03}, {7, 1}}), kIn, std::vector<uint8_t>(2)},
      {Block({{0, 0xFD}, {1, 0x03}, {7, 0}}), kIn, std::vector<uint8_t>(2)},
      {Block({{0, 0xFD}, {1, 0x05}, {5, 0x05}, {6, 0x13}, {8, 1}, {9, 0x01}}), kOut, {0x6C}},
      {Block({{0, 0xFD}, {1, 0x04}, {5, 0x05}, {6, 0x13}, {8, 1}, {9, 0x01}}), kIn, std::vector<uint8_t>(1)},
      {Block({{0, 0xFD}, {1, 0x04}, {4, 0x40}, {5, 0x0D}, {6, 0x13}, {8, 1}, {9, 0x13}}), kIn,
       std::vector<uint8_t>(1)},
      {Block({{0, 0xFD}, {1, 0x02}, {7, 0}, {8, 3}}), kIn, std::vector<uint8_t>(2)},
      {Block({{0, 0xFF}, {1, 0xFF}, {6, 0x03}}), kOut, {}},
      {Block({{0, 0xFD}, {1, 0x20}, {6, 0x05}}), kOut, {}},
      {Block({{0, 0xFD}, {1, 0xFF}}), kOut, {}},
      {Block({{0, 0xFD}, {1, 0x2A}, {5, 0x10}}), kOut, {0, 0, 0, 9}},
      {Block({{0, 0xFF}, {1, 0x28}, {4, 0x02}, {6, 0x13}, {8, 1}}), kIn, std::vector<uint8_t>(512)},
      {Block({{0, 0xFF}, {1, 0x2A}, {4, 0x02}, {6, 0x13}, {8, 1}, {13, 1}}), kOut, Pattern(512, 11)},
      {Block({{0, 0xFF}, {1, 0x28}, {4, 0x02}, {6, 0x13}, {8, 1}}), kIn, std::vector<uint8_t>(512)},
      {Block({{0, 0xFD}, {1, 0x2A}, {6, 0x15}, {8, 1}, {13, 2}}), kOut, FirmwareSector(0)},
      {Block({{0, 0xFF}, {1, 0xFF}}), kOut, {}},
      {Block({{0, 0xFD}, {1, 0x2A}, {6, 0x15}, {8, 1}, {13, 2}}), kOut, FirmwareSector(0)},
      {Block({{0, 0xFD}, {1, 0x2A}, {4, 0x02}, {6, 0x15}, {8, 1}, {13, 2}}), kOut, FirmwareSector(1)},
      {Block({{0, 0xFF}, {1, 0xFF}}), kOut, {}},
      {Block({{0, 0xFD}, {1, 0xFE}}), kOut, {}},
      // Left behind: a register, a breakpoint, a running target.
      {Block({{0, 0xFD}, {1, 0x05}, {4, 0x40}, {5, 0x20}, {6, 0x13}, {8, 1}, {9, 0x13}}), kOut, {0x3C}},
      {Block({{0, 0xFD}, {1, 0x01}, {4, 0x12}, {5, 0x34}, {7, 1}, {8, 3}}), kOut, {}},
      {Block({{0, 0xFD}, {1, 0x00}, {7, 2}}), kOut, {}},
  };
}

// Everything the ICE's interface shows.
struct IceState {
  // The defaulted operator== compares every member, so a field added here joins every state
  // comparison in the test.
  std::vector<uint8_t> code, xdata, iram, sfrs;
  uint16_t pc = 0;
  std::string serial;
  // The {} initialisers zero both pages, so fields left unset cannot make two states differ.
  std::array<uint8_t, 256> identity{}, registers{};
  std::map<uint32_t, uint32_t> bootRegisters;
  std::vector<uint8_t> firmware;
  std::vector<std::optional<uint16_t>> breakpoints;
  bool running = false, bootMode = false, plugged = false;
  uint8_t entryCode = 0;
  std::optional<uint32_t> generation;
  // Each log entry is flattened into the CDB bytes, a direction byte (1 for data to the device),
  // and the length as two bytes, high first. Only the low 16 bits of the length are kept.
  std::vector<std::vector<uint8_t>> log;
  uint64_t received = 0;
  bool operator==(const IceState&) const = default;
};

// The memories, SFRs, PC and serial output are read inside WithTarget, which hands the lambda the
// target CPU. The rest comes from the ICE's own accessors.
IceState StateOf(simice::SimulatedIce& ice) {
  IceState s;
  ice.WithTarget([&](morvid::core8051::Cpu8051& cpu) {
    s.code.assign(cpu.CodeSpace().begin(), cpu.CodeSpace().end());
    s.xdata.assign(cpu.XdataSpace().begin(), cpu.XdataSpace().end());
    s.iram.assign(cpu.InternalRam().begin(), cpu.InternalRam().end());
    // The SFRs are read one by one over the upper 128 direct addresses, 0x80 to 0xFF, where the
    // 8051 maps its special function registers.
    for (uint32_t a = 0x80; a < 0x100; ++a) s.sfrs.push_back(cpu.ReadSfr(static_cast<uint8_t>(a)));
    s.pc = cpu.Pc();
    s.serial = cpu.SerialOutput();
  });
  s.identity = ice.IdentityPage();
  s.registers = ice.RegisterFile();
  s.bootRegisters = ice.BootRegisters();
  s.firmware = ice.InstalledFirmware();
  // Every breakpoint slot is recorded, empty ones included, so a slot left armed shows up as a
  // difference.
  for (std::size_t slot = 0; slot < simice::kBreakpointSlots; ++slot) s.breakpoints.push_back(ice.BreakpointAt(slot));
  s.running = ice.TargetRunning();
  s.bootMode = ice.InBootMode();
  s.plugged = ice.IsPlugged();
  s.entryCode = ice.LastEntryCode();
  s.generation = ice.OpenGeneration();
  for (const simice::CommandRecord& record : ice.CommandLog()) {
    std::vector<uint8_t> entry(record.cdb.begin(), record.cdb.end());
    entry.push_back(record.toDevice ? 1 : 0);
    entry.push_back(static_cast<uint8_t>(record.length >> 8));
    entry.push_back(static_cast<uint8_t>(record.length));
    s.log.push_back(entry);
  }
  s.received = ice.CommandsReceived();
  return s;
}

// One command's answer with the data phase as the ICE left it.
std::vector<uint8_t> Reply(simice::SimulatedIce& ice, const Command& command, uint32_t generation) {
  std::vector<uint8_t> data = command.data;
  ScsiRequest request;
  request.cdb = command.cdb.data();
  request.cdbLength = 16;
  request.direction = command.direction;
  // An empty data phase is sent as a null pointer with length 0.
  request.data = data.empty() ? nullptr : data.data();
  request.dataLength = static_cast<uint32_t>(data.size());
  const ScsiOutcome outcome = ice.Execute(request, generation);
  std::vector<uint8_t> answer = {outcome.osCallSucceeded, static_cast<uint8_t>(outcome.osError),
                                 outcome.scsiStatus, static_cast<uint8_t>(outcome.transferred >> 8),
                                 static_cast<uint8_t>(outcome.transferred), outcome.senseLength};
  answer.insert(answer.end(), outcome.sense, outcome.sense + sizeof outcome.sense);
  answer.insert(answer.end(), data.begin(), data.end());
  return answer;
}

// Only the chip, the mode, the preloaded flash and the run quantum differ between cases. The
// "preloaded flash given" case passes a quantum of 3 so that Reset must apply the new quantum as
// well.
simice::IceOptions Options(bool boot, std::vector<uint8_t> flash = {}, uint32_t quantum = 200) {
  simice::IceOptions options;
  options.chipCode = kChip;
  options.bootMode = boot;
  options.flash = std::move(flash);
  options.runQuantum = quantum;
  return options;
}

// Both the used ICE and the fresh one are built here with the same arguments apart from the
// options, so any later difference between them can only come from Reset.
std::unique_ptr<simice::SimulatedIce> NewIce(const simice::IceOptions& options) {
  simice::SimChipModel model;
  EXPECT_TRUE(simice::ChipModelFor(kChip, &model));
  return std::make_unique<simice::SimulatedIce>(1, model, options, 19);
}

// Writes the first `sent` sectors of `file` into the boot loader's storage
// as the firmware upload, and jumps to it when `jump`.
void Upload(simice::SimulatedIce& ice, std::vector<uint8_t> file, uint32_t sent, bool jump) {
  // The sector count is rounded up. For example, a 1100-byte file gives (1100 + 511) / 512 = 3
  // sectors and is padded to 1536 bytes.
  uint32_t generation = 0;
  ASSERT_TRUE(ice.Enumerate(&generation));
  const uint32_t sectors = static_cast<uint32_t>((file.size() + 511) / 512);
  file.resize(sectors * 512);
  for (uint32_t s = 0; s < sent; ++s) {
    // For sector s, byte 4 is s * 2 and byte 13 carries the total number of sectors. The data is
    // the s-th 512-byte slice.
    const Command write{Block({{4, static_cast<int>(s * 2)}, {0, 0xFD}, {1, 0x2A}, {6, 0x15}, {8, 1},
                               {13, static_cast<int>(sectors)}}),
                        kOut, std::vector<uint8_t>(file.begin() + s * 512, file.begin() + (s + 1) * 512)};
    // Reply index 2 is the SCSI status, and it must be 0 for each sector sent.
    ASSERT_EQ(Reply(ice, write, generation)[2], 0) << "sector " << s;
  }
  // The jump is sent only after all `sent` sectors, and it too must be answered with status 0.
  if (jump) ASSERT_EQ(Reply(ice, Command{Block({{0, 0xFF}, {1, 0xFF}}), kOut, {}}, generation)[2], 0);
}

// Sends the probe and answers nothing: a session that leaves its traces.
void Use(simice::SimulatedIce& ice) {
  // The replies are dropped: refusals from the other mode are expected, and only what the session
  // leaves behind matters.
  uint32_t generation = 0;
  ASSERT_TRUE(ice.Enumerate(&generation));
  for (const Command& command : Probe()) Reply(ice, command, generation);
}

// One way an ICE is used before Reset. The same `resetTo` options are given to Reset and to the
// fresh ICE it is compared with.
struct ResetCase {
  const char* name;
  simice::IceOptions usedWith;   // how the reused ICE was made
  simice::IceOptions resetTo;    // what it is reset to, and a new one made with
  std::function<void(simice::SimulatedIce&, const std::string& storeDir)> before;
  bool storeOpened = false;  // `before` left a flash file in the store
};

class IceReset : public ::testing::Test {
 protected:
  // Each test starts with an empty store folder. The loop empties it again after each case.
  void SetUp() override {
    store_ = std::string(SIMICE_TEST_WORK_DIR) + "/reset-store";
    fs::remove_all(store_);
    fs::create_directories(store_);
  }
  std::string store_;
};

TEST_F(IceReset, AResetIceAnswersLikeANewOne) {
  const std::vector<uint8_t> preload = {0x04, 0x04, 0x80, 0xFC};
  // Most cases only run the probe session and ignore the store folder.
  const auto session = [](simice::SimulatedIce& ice, const std::string&) { Use(ice); };
  const std::vector<ResetCase> cases = {
      {"firmware mode after a session", Options(false), Options(false), session},
      {"boot mode after a session", Options(true), Options(true), session},
      {"made in boot mode, reset to firmware mode", Options(true), Options(false), session},
      {"made in firmware mode, reset to boot mode", Options(false), Options(true), session},
      {"preloaded flash dropped", Options(false, preload), Options(false), session},
      {"preloaded flash given", Options(false), Options(false, preload, 3), session},
      {"faults and settings dropped", Options(false), Options(false),
       [](simice::SimulatedIce& ice, const std::string&) {
         // No command is sent after these calls, so none of the faults fires. Only Reset can
         // remove them, and the probe afterwards would expose any that survive.
         ice.FailCommand(3, simice::CommandFault{simice::FaultKind::kOsError, 31, {}}, 4);
         ice.FailCommand(9, simice::CommandFault{});
         ice.SetNeverHalt(true);
         ice.SetRefuseBreakpoints(true, simice::sense::kAddressOutOfRange);
         ice.SetFlashCorruption(0x0001);
         ice.SetStayInBootMode(true);
         ice.SetRunQuantum(1);
       }},
      {"unplugged at a later generation", Options(false), Options(false),
       [](simice::SimulatedIce& ice, const std::string&) {
         // The ICE is left unplugged after two unplugs, so its open generation has moved on since
         // it was made.
         Use(ice);
         ice.Unplug();
         ice.Replug();
         ice.Unplug();
       }},
      {"cable pulled after two answers", [] { auto o = Options(false); o.unplugAfter = 2; return o; }(),
       Options(false), session},
      {"kept in boot mode by a setting", Options(true), Options(true),
       [](simice::SimulatedIce& ice, const std::string&) { ice.SetStayInBootMode(true); }},
      {"firmware installed, restart pending", Options(true), Options(true),
       [](simice::SimulatedIce& ice, const std::string&) {
         // A 600-byte payload fits in the two sectors sent, so the upload is complete and the jump
         // is accepted. The installed firmware must then be non-empty.
         Upload(ice, simice::firmware::BuildFirmware(Pattern(600, 1)), 2, true);
         ASSERT_FALSE(ice.InstalledFirmware().empty());
       }},
      {"firmware upload half done", Options(true), Options(true),
       [](simice::SimulatedIce& ice, const std::string&) {
         Upload(ice, simice::firmware::BuildFirmware(Pattern(2000, 1)), 1, false);  // 1 of 4 sectors
       }},
      {"store dropped", Options(false, preload), Options(false),
       [](simice::SimulatedIce& ice, const std::string& dir) {
         // Opening the store with true leaves a flash file, which the case marks with storeOpened.
         std::string error;
         ASSERT_TRUE(ice.OpenStore(dir, true, &error)) << error;
       },
       true},
  };
  for (const ResetCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto used = NewIce(c.usedWith);
    c.before(*used, store_);
    used->Reset(c.resetTo);
    auto fresh = NewIce(c.resetTo);
    // The first comparison comes before any command, so Reset alone must already match a new ICE.
    ASSERT_TRUE(StateOf(*used) == StateOf(*fresh));

    // The file name comes from the serial number. Without an opened store it is absent, and the
    // check below requires exactly that.
    const std::string flashFile = store_ + "/" + used->SerialNumber() + ".flash";
    const std::vector<uint8_t> storedBefore = ReadAll(flashFile);
    ASSERT_EQ(storedBefore.empty(), !c.storeOpened);
    uint32_t usedGeneration = 0;
    uint32_t freshGeneration = 0;
    // Both ICEs must enumerate to the same generation, so Reset must also put the generation
    // counter back.
    ASSERT_TRUE(used->Enumerate(&usedGeneration));
    ASSERT_TRUE(fresh->Enumerate(&freshGeneration));
    ASSERT_EQ(usedGeneration, freshGeneration);
    const std::vector<Command> probe = Probe();
    // After each command, both the replies and the full states are compared, so the trace names
    // the first command at which the two ICEs diverge.
    for (std::size_t n = 0; n < probe.size(); ++n) {
      SCOPED_TRACE(n);
      ASSERT_EQ(Reply(*used, probe[n], usedGeneration), Reply(*fresh, probe[n], freshGeneration));
      ASSERT_TRUE(StateOf(*used) == StateOf(*fresh));
    }
    // The next enumeration completes any restart the probe's jump left pending, so the two ICEs
    // must still agree afterwards.
    ASSERT_EQ(used->Enumerate(&usedGeneration), fresh->Enumerate(&freshGeneration));
    EXPECT_EQ(usedGeneration, freshGeneration);
    EXPECT_TRUE(StateOf(*used) == StateOf(*fresh)) << "after the next enumeration";
    // Flash written after Reset must not change the file that the earlier session's store left
    // behind.
    EXPECT_EQ(ReadAll(flashFile), storedBefore)
        << "the flash written after the reset reached the earlier session's store";
    // The store is emptied so the next case starts with no flash file.
    fs::remove_all(store_);
    fs::create_directories(store_);
  }
}

}  // namespace
}  // namespace simice_test
