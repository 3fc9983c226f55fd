/*
 * Builds a complete debugging session for each DebugSession test and tears it down again. Setup
 * installs one simulated ICE holding the session image, registers the test host and initialises
 * the driver. It then finishes the ICE's debug-mode entry with a first code read, resets the
 * target, and clears the ICE's command log and the host's records. Target-state helpers read the
 * simulated CPU through the ICE's WithTarget callback, while memory and breakpoint helpers go
 * through the driver's exports the way the host does. Breakpoint records and their address words
 * are owned by fixture deques and must outlive the driver's use until RemoveBreakpoints.
 */
#include "SessionFixture.h"

#include <cstdio>
#include <string>

#include "kvcomm/IceCdb.h"
#include "simice/chip_model.h"

namespace morvid::test::session {

std::vector<uint8_t> SessionFlashImage() {
  simice::SimChipModel model;
  // A missing chip model or a failed load only marks the test failed. The image returned may then
  // be empty, and StartSession's assertion stops the test.
  EXPECT_TRUE(simice::ChipModelFor(kChipTK7325, &model));
  std::vector<uint8_t> image;
  std::string error;
  EXPECT_TRUE(simice::LoadFlashImage(std::string(DEBUG_SESSION_PROGRAMS) + "/session.ihx", model, &image, &error))
      << error;
  return image;
}

void DebugSession::StartSession() {
  // Simulated ICEs left installed by an earlier test are removed first, so the driver can find
  // only the one created here.
  simice::UninstallAll();
  simice::IceOptions options;
  options.chipCode = kChipTK7325;
  options.flash = SessionFlashImage();
  ASSERT_FALSE(options.flash.empty());
  const std::vector<std::shared_ptr<simice::SimulatedIce>> ices = simice::CreateIces(1, options);
  ASSERT_EQ(ices.size(), 1u);
  ice_ = ices.front();

  host_.Register();
  ASSERT_EQ(AG_Init(0x0100, nullptr), 0u);
  ASSERT_NE(host_.pane, nullptr) << "the ICE was not found at initialisation";
  // The host reads memory first; the first read of the process also finishes
  // the ICE's debug-mode entry (which resets the target once).
  std::vector<uint8_t> first(1);
  ASSERT_EQ(Read(Code(0), first), 0);
  // Every test starts from a reset target, whichever test ran first.
  ASSERT_EQ(AG_Init(0x040D, nullptr), 0u);
  ASSERT_EQ(TargetPc(), 0u);
  // Commands from setup, such as the reset, are dropped so CountControl sees only the test's own
  // commands.
  ice_->ClearCommandLog();
  host_.Clear();
}

void DebugSession::EndSession() {
  // Breakpoints are given back before the shutdown code 0x040C, the same code SecondThread uses to
  // shut the driver down.
  RemoveBreakpoints();
  AG_Init(0x040C, nullptr);
  AG_Init(0x030A, nullptr);  // the test host's window goes with the test
  // The fixture's reference to the ICE is released before every simulated ICE is uninstalled.
  ice_.reset();
  simice::UninstallAll();
}

uint16_t DebugSession::TargetPc() {
  uint16_t pc = 0;
  ice_->WithTarget([&pc](core8051::Cpu8051& cpu) { pc = cpu.Pc(); });
  return pc;
}

uint8_t DebugSession::TargetDirect(uint8_t address) {
  uint8_t value = 0;
  ice_->WithTarget([&](core8051::Cpu8051& cpu) { value = cpu.ReadDirect(address); });
  return value;
}

uint8_t DebugSession::TargetPsw() {
  uint8_t value = 0;
  ice_->WithTarget([&value](core8051::Cpu8051& cpu) { value = cpu.Psw(); });
  return value;
}

uint16_t DebugSession::Read(uint32_t address, std::vector<uint8_t>& bytes) {
  MorvidMemAccRecord record{address, 0};
  // The driver's status is returned unchanged; callers compare it against the codes they expect.
  return AG_MemAcc(1, bytes.data(), &record, static_cast<uint32_t>(bytes.size()));
}

uint16_t DebugSession::Write(uint32_t address, const std::vector<uint8_t>& bytes) {
  MorvidMemAccRecord record{address, 0};
  // AG_MemAcc takes a non-const buffer, so the caller's bytes are copied first.
  std::vector<uint8_t> copy = bytes;
  return AG_MemAcc(2, copy.data(), &record, static_cast<uint32_t>(copy.size()));
}

MorvidHostBreakpoint* DebugSession::AddBreakpoint(uint16_t offset, uint32_t hitCount, const char* commandLine,
                                                  uint32_t kind) {
  MorvidHostBreakpoint& record = *breakpoints_.emplace_back(std::make_unique<MorvidHostBreakpoint>());
  record.flags = kBreakEnabled | kind;
  record.address = Code(offset);
  // Numbers are 1-based positions in the fixture's list, so the third breakpoint added gets 3.
  // RemoveBreakpoints empties the list, which makes numbering start again at 1.
  record.number = static_cast<uint32_t>(breakpoints_.size());
  record.hitCount = hitCount;
  record.commandLine = commandLine;
  // Appended at the end of the host's list.
  if (host_.breakpointHead == nullptr) {
    host_.breakpointHead = &record;
  } else {
    MorvidHostBreakpoint* last = host_.breakpointHead;
    while (last->next != nullptr) last = last->next;
    last->next = &record;
  }

  // The driver is handed a pointer to this word. emplace_back on a deque keeps references to
  // earlier elements valid, so later additions do not move it.
  uint32_t& address = breakpointAddresses_.emplace_back(record.address);
  EXPECT_EQ(AG_BreakFunc(1, 0, &address, &record), &record);
  EXPECT_EQ(AG_BpInfo(11, &address), 0u);
  return &record;
}

void DebugSession::RemoveBreakpoints() {
  // AG_BpInfo 6 is called only when the host's list is non-empty.
  if (host_.breakpointHead != nullptr) {
    uint32_t unused = 0;
    AG_BpInfo(6, &unused);
  }
  host_.breakpointHead = nullptr;
  breakpoints_.clear();
  breakpointAddresses_.clear();
}

SecondThread::SecondThread(std::function<void()> action)
    : thread_([this, action = std::move(action)] {
        action();
        std::unique_lock lock(mutex_);
        // The predicate covers spurious wakeups and a GoReturned call that came before the wait
        // began; only a real timeout sets rescued_.
        if (!changed_.wait_for(lock, kPatience, [this] { return goReturned_; })) {
          rescued_ = true;
          // The lock is released before the shutdown, so GoReturned on the other thread can take
          // the mutex when the go returns.
          lock.unlock();
          AG_Init(0x040C, nullptr);
        }
      }) {}

SecondThread::~SecondThread() {
  if (thread_.joinable()) thread_.join();
}

void SecondThread::GoReturned() {
  std::lock_guard lock(mutex_);
  goReturned_ = true;
  changed_.notify_all();
}

bool SecondThread::Rescued() {
  // The join finishes the worker's write to rescued_ before it is read.
  if (thread_.joinable()) thread_.join();
  return rescued_;
}

std::size_t CountControl(simice::SimulatedIce& ice, uint8_t code) {
  std::size_t count = 0;
  for (const simice::CommandRecord& record : ice.CommandLog()) {
    // Only firmware control commands whose parameter byte equals `code` are counted.
    if (record.opcode() == kvcomm::opcode::kFirmware && record.subop() == kvcomm::subop::kControl &&
        record.cdb[kvcomm::cdb_field::kParam] == code) {
      ++count;
    }
  }
  return count;
}

std::string DescribeCommands(simice::SimulatedIce& ice, std::size_t count) {
  const std::vector<simice::CommandRecord> log = ice.CommandLog();
  std::string text;
  // The start index is clamped at 0, so a log of 5 entries with a count of 8 lists all 5.
  for (std::size_t i = log.size() > count ? log.size() - count : 0; i < log.size(); ++i) {
    char line[64];
    const simice::CommandRecord& record = log[i];
    std::snprintf(line, sizeof line, "%02X %02X addr %02X%02X%02X%02X type %02X param %02X %02X\n", record.cdb[0],
                  record.cdb[1], record.cdb[2], record.cdb[3], record.cdb[4], record.cdb[5], record.cdb[6],
                  record.cdb[7], record.cdb[8]);
    text += line;
  }
  return text;
}

bool WaitUntil(const std::function<bool()>& condition) {
  // The deadline uses the steady clock. The condition is polled every millisecond, and true is
  // returned as soon as it holds.
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace morvid::test::session
