/*
 * Implements BenchSession. The constructor builds a flash image with the extra loop, creates one
 * simulated ICE, hands the driver the host's pieces through AG_Init, and then needs one read plus
 * a reset before the session counts as ready; the destructor undoes this. Service is a plain
 * function with no object, so it reaches the session through g_session, which supports only one
 * live session. Breakpoint records are owned by breakpoints_ and also linked into the host list at
 * breakpointHead_; AddBreakpoint and KillBreakpoint keep the two in step.
 */
#include "bench_host.h"

#include <vector>

namespace morvid::bench {
namespace {

constexpr int32_t kChipTK7325 = 7;
constexpr uint32_t kMessageId = 0x4711;
constexpr uint32_t kBreakEnabled = 0x10;
constexpr uint32_t kServiceRegisterPane = 3;

// Set by the constructor before any AG_Init call and cleared last by the destructor.
BenchSession* g_session = nullptr;

// Output texts, posts and boxes are not looked at; a box is answered OK.
intptr_t Send(void*, uint32_t, uintptr_t, intptr_t) { return 0; }
int Post(void*, uint32_t, uintptr_t, intptr_t) { return 1; }
int Box(void*, const char*, const char*, uint32_t) { return 1; }

}  // namespace

// Keeps only the register pane the driver hands over; the constructor treats a null pane_ after
// connecting as failure. Every service is answered 0.
intptr_t BenchSession::Service(uint32_t service, void* data) {
  if (service == kServiceRegisterPane && g_session != nullptr) {
    g_session->pane_ = static_cast<MorvidRegisterPaneDefinition*>(data);
  }
  return 0;
}

BenchSession::BenchSession(const std::string& program) {
  g_session = this;
  // Removes ICEs left by an earlier session before this one creates its own.
  simice::UninstallAll();
  simice::SimChipModel model;
  simice::IceOptions options;
  options.chipCode = kChipTK7325;
  if (!simice::ChipModelFor(kChipTK7325, &model) ||
      !simice::LoadFlashImage(program, model, &options.flash, &error_)) {
    error_ = "cannot load " + program + ": " + error_;
    return;
  }
  const uint8_t loop[] = {0x00, 0x00, 0x80, 0xFC};  // nop; nop; sjmp kLoop
  // Each of the four loop bytes must be zero in the loaded image, taken as free space; if
  // flash[kLoop] held, say, 0x12, the session stops with an error and nothing is patched past that
  // byte.
  for (std::size_t i = 0; i < sizeof loop; ++i) {
    if (options.flash[kLoop + i] != 0x00) {
      error_ = "the session program uses the loop's addresses";
      return;
    }
    options.flash[kLoop + i] = loop[i];
  }
  const std::vector<std::shared_ptr<simice::SimulatedIce>> ices = simice::CreateIces(1, options, 0, &error_);
  // Anything other than exactly one ICE is a failure, with the creator's message appended.
  if (ices.size() != 1) {
    error_ = "no simulated ICE: " + error_;
    return;
  }
  ice_ = ices.front();

  // The driver gets the structure's size and the interface version with the callbacks.
  window_.size = sizeof window_;
  window_.version = MORVID_HOST_INTERFACE_VERSION;
  window_.context = this;
  window_.send = &Send;
  window_.post = &Post;
  window_.message_box = &Box;
  AG_Init(0x030A, &window_);
  AG_Init(0x0311, reinterpret_cast<void*>(static_cast<uintptr_t>(kMessageId)));
  AG_Init(0x0312, reinterpret_cast<void*>(&BenchSession::Service));
  AG_Init(0x030E, &breakpointHead_);
  AG_Init(0x030F, &pcSlot_);
  // These host registrations must come before this call, since the pane arrives through Service
  // during it.
  if (AG_Init(0x0100, nullptr) != 0 || pane_ == nullptr) {
    error_ = "the driver did not find the simulated ICE";
    return;
  }
  // The first read of the process finishes the ICE's debug-mode entry.
  uint8_t first = 0;
  // Only a failure of the read or of the following call sets the error.
  if (Read(kCodeSpace, &first, 1) != 0 || AG_Init(0x040D, nullptr) != 0) error_ = "the target did not reset";
}

BenchSession::~BenchSession() {
  // The driver is told through AG_BpInfo code 6 only while the host list still holds breakpoints.
  if (breakpointHead_ != nullptr) {
    uint32_t unused = 0;
    AG_BpInfo(6, &unused);
  }
  breakpointHead_ = nullptr;
  AG_Init(0x040C, nullptr);
  AG_Init(0x030A, nullptr);
  ice_.reset();
  simice::UninstallAll();
  g_session = nullptr;
}

// The space sits in the top byte of the address, e.g. kCodeSpace | 0x0100 gives 0xFF000100; 0 is
// success.
uint16_t BenchSession::Read(uint32_t address, uint8_t* bytes, uint32_t count) {
  MorvidMemAccRecord record{address, 0};
  return AG_MemAcc(1, bytes, &record, count);
}

void BenchSession::SetTargetPc(uint16_t pc) {
  ice_->WithTarget([pc](core8051::Cpu8051& cpu) { cpu.SetPc(pc); });
}

MorvidHostBreakpoint* BenchSession::AddBreakpoint(uint16_t offset, uint32_t kind, uint32_t hitCount) {
  // Each record is allocated separately, so its address stays fixed while the host list and the
  // driver point to it. make_unique zero-fills it, so next starts null.
  MorvidHostBreakpoint& record = *breakpoints_.emplace_back(std::make_unique<MorvidHostBreakpoint>());
  record.flags = kBreakEnabled | kind;
  record.address = kCodeSpace | offset;
  // The count of owned records after the append, e.g. 1 for the first.
  record.number = static_cast<uint32_t>(breakpoints_.size());
  record.hitCount = hitCount;
  // Walks to the tail so the list keeps the order of addition.
  MorvidHostBreakpoint** link = &breakpointHead_;
  while (*link != nullptr) link = &(*link)->next;
  *link = &record;

  uint32_t address = record.address;
  AG_BreakFunc(1, 0, &address, &record);
  AG_BpInfo(11, &address);
  return &record;
}

// The driver is told while the record is still linked. Unlinking is skipped if the record is not
// on the list. The erase frees the record, so the caller's pointer is dead afterwards.
void BenchSession::KillBreakpoint(MorvidHostBreakpoint* record) {
  uint32_t address = record->address;
  AG_BpInfo(10, &address);
  MorvidHostBreakpoint** link = &breakpointHead_;
  while (*link != nullptr && *link != record) link = &(*link)->next;
  if (*link != nullptr) *link = record->next;
  std::erase_if(breakpoints_, [record](const auto& owned) { return owned.get() == record; });
}

}  // namespace morvid::bench
