#include "hostlink/CliHost.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace morvid::host {
namespace {

constexpr uint32_t kMessageId = 0x0401;
constexpr uint32_t kPaneRefresh = 0x80000000u;
constexpr uint32_t kEnabledExecution = 0x10;  // kind 0, enabled bit
// A host address: the space (MORVID_SPACE_*) in the top byte.
constexpr uint32_t InSpace(uint8_t space, uint32_t offset) { return (uint32_t{space} << 24) | offset; }
constexpr uint32_t kCodeSpace = InSpace(MORVID_SPACE_CODE, 0);
constexpr uint32_t kNoAttributeWord = 0x80000000u;  // AG_BpInfo's result for an address without one
constexpr char kErrorPrefix[] = "*** Error:";        // how the driver's error lines begin
constexpr uint32_t kBoxIconMask = 0xF0;
constexpr uint32_t kBoxIconError = 0x10;
// wparam of the window messages the driver sends or posts.
constexpr uintptr_t kOutputText = 6;
constexpr uintptr_t kOutputTextAlternate = 12;
constexpr uintptr_t kEndDebugging = 5;
constexpr uint16_t kInitStartDebugging = 0x0100;
constexpr uint16_t kInitShutdown = 0x040C;
constexpr uint16_t kInitResetTarget = 0x040D;
constexpr uint16_t kBreakKill = 2;  // AG_BreakFunc: free the slot, clear the record's enabled bit
enum : uint16_t { kGoStop = 1, kGoSteps = 2, kGoUntil = 3, kGoRun = 4 };

// The service callback carries no context: it reaches the one host this way.
CliHost* g_host = nullptr;

}  // namespace

CliHost::CliHost(DriverApi& api, HostEvents& events) : api_(api), events_(events) {
  g_host = this;
  window_.size = sizeof window_;
  window_.version = MORVID_HOST_INTERFACE_VERSION;
  window_.context = this;
  window_.send = &CliHost::Send;
  window_.post = &CliHost::Post;
  window_.message_box = &CliHost::Box;
  endpoint_ = std::make_unique<platform::HostEndpoint>(&window_);
}

CliHost::~CliHost() {
  if (g_host == this) g_host = nullptr;
}

intptr_t CliHost::Send(void* context, uint32_t, uintptr_t wparam, intptr_t lparam) {
  if ((wparam == kOutputText || wparam == kOutputTextAlternate) && lparam != 0) {
    CliHost* host = static_cast<CliHost*>(context);
    const std::string text = reinterpret_cast<const char*>(lparam);
    host->transcript_ += text;
    host->events_.Text(text);
  }
  return 0;
}

int CliHost::Post(void* context, uint32_t, uintptr_t wparam, intptr_t) {
  if (wparam == kEndDebugging) static_cast<CliHost*>(context)->ended_.store(true);
  return 1;
}

int CliHost::Box(void* context, const char* text, const char* caption, uint32_t style) {
  CliHost* host = static_cast<CliHost*>(context);
  const bool isError = (style & kBoxIconMask) == kBoxIconError;
  if (isError) ++host->errorBoxes_;
  host->events_.Box(caption != nullptr ? caption : "", text != nullptr ? text : "", isError);
  return 1;  // OK
}

intptr_t CliHost::Service(uint32_t service, void* data) {
  switch (service) {
    case 3:
      if (g_host != nullptr) g_host->pane_ = static_cast<MorvidRegisterPaneDefinition*>(data);
      return 0;
    case 4:
      if (g_host != nullptr && data != nullptr) g_host->events_.HostCommand(static_cast<const char*>(data));
      return 0;
    case 2:
      if (g_host != nullptr && data != nullptr) g_host->ShowProgress(*static_cast<const MorvidProgress*>(data));
      return 0;
    case 15:
      if (g_host == nullptr) return 0;
      return reinterpret_cast<intptr_t>(g_host->program_.Next(static_cast<const MorvidProgramRecord*>(data)));
    default:
      return 0;
  }
}

void CliHost::Register() {
  api_.Init(0x030A, endpoint_->Handle());
  api_.Init(0x0311, reinterpret_cast<void*>(static_cast<uintptr_t>(kMessageId)));
  api_.Init(0x0312, reinterpret_cast<void*>(&CliHost::Service));
  api_.Init(0x030E, &breakpoints_);
  api_.Init(0x030F, &pcSlot_);
}

bool CliHost::Initialise() {
  // A connection that ended before says nothing about this one.
  pane_ = nullptr;
  ended_.store(false);
  api_.Init(kInitStartDebugging, nullptr);
  if (pane_ == nullptr) return false;
  // What the IDE does next: show the code at the reset address and the
  // registers. The first memory read completes the ICE's debug-mode entry.
  std::vector<uint8_t> code;
  ReadMemory(0xFF, 0x0000, 16, &code);
  api_.AllReg(1, nullptr);
  return true;
}

void CliHost::Shutdown() {
  api_.Init(kInitShutdown, nullptr);
  // The driver announces the end it was asked for (on Windows through the
  // window's queue, hence the drain); that is no lost ICE.
  endpoint_->Drain();
  ended_.store(false);
}

bool CliHost::Reset() { return api_.Init(kInitResetTarget, nullptr) == 0; }

bool CliHost::Stop() {
  std::lock_guard<std::mutex> hold(runLock_);
  if (!running_) return false;
  stopSent_ = true;
  api_.GoStep(kGoStop, 0, nullptr);
  return true;
}

void CliHost::Run(uint16_t code, uint32_t count, uint32_t* address) {
  {
    std::lock_guard<std::mutex> hold(runLock_);
    running_ = true;
    stopSent_ = false;
  }
  api_.GoStep(code, count, address);
  std::lock_guard<std::mutex> hold(runLock_);
  running_ = false;
  lastRunStopped_ = stopSent_;
  // A stop sent while the run was ending may have found the driver idle and
  // stayed pending. A step of no instructions consumes it (and, when the
  // run took it, changes nothing).
  if (stopSent_ && !ended_.load()) api_.GoStep(kGoSteps, 0, nullptr);
}

bool CliHost::SelectChip(const std::string& model) {
  auto request = std::make_unique<MorvidSetupRequest>();
  std::memset(request.get(), 0, sizeof *request);
  // The host's device text carries two leading characters before the model.
  std::snprintf(request->deviceName1, sizeof request->deviceName1, "..%s", model.c_str());
  api_.Uv3Cap(109, request.get());
  chip_ = model;
  return true;
}

uint32_t CliHost::FeatureFlags() {
  uint32_t flags = 0;
  for (uint16_t bit = 0; bit < 7; ++bit) flags |= api_.Init(static_cast<uint16_t>(0x0201 + bit), nullptr) << bit;
  return flags;
}

BreakAnswer CliHost::AddBreakpoint(uint16_t address, uint32_t hitCount, const std::string& commandLine) {
  records_.push_back(std::make_unique<MorvidHostBreakpoint>());
  MorvidHostBreakpoint* record = records_.back().get();
  std::memset(record, 0, sizeof *record);
  record->flags = kEnabledExecution;
  record->address = kCodeSpace | address;
  record->number = static_cast<uint32_t>(records_.size());
  record->hitCount = hitCount == 0 ? 1 : hitCount;
  if (!commandLine.empty()) {
    commandLines_.push_back(commandLine + "\n");
    record->commandLine = commandLines_.back().c_str();
  }
  MorvidHostBreakpoint** tail = &breakpoints_;
  while (*tail != nullptr) tail = &(*tail)->next;
  *tail = record;

  // The driver answers in three ways: the exports' results (null record,
  // kNoAttributeWord) for an address it has no attribute word for, the
  // record's enabled bit cleared when the four user slots are taken, and an
  // error line in the output window when the ICE refused to arm it.
  uint32_t at = kCodeSpace | address;
  const std::size_t before = transcript_.size();
  if (api_.BreakFunc(1, 0, &at, record) != record || api_.BpInfo(11, &at) == kNoAttributeWord) {
    Unlink(record);
    return BreakAnswer::kNoCode;
  }
  if ((record->flags & kEnabledExecution) == 0) {
    Unlink(record);
    return BreakAnswer::kLimit;
  }
  if (transcript_.find(kErrorPrefix, before) != std::string::npos) {
    api_.BpInfo(10, &at);  // gives the slot back and clears the record's enabled bit
    Unlink(record);
    return BreakAnswer::kIceRefused;
  }
  return BreakAnswer::kGranted;
}

void CliHost::Unlink(MorvidHostBreakpoint* record) {
  for (MorvidHostBreakpoint** link = &breakpoints_; *link != nullptr; link = &(*link)->next) {
    if (*link == record) {
      *link = record->next;
      return;
    }
  }
}

bool CliHost::RemoveBreakpoint(uint16_t address) {
  for (MorvidHostBreakpoint* record = breakpoints_; record != nullptr; record = record->next) {
    if (record->address != (kCodeSpace | address)) continue;
    uint32_t at = kCodeSpace | address;
    api_.BreakFunc(kBreakKill, 0, &at, record);
    Unlink(record);
    return true;
  }
  return false;
}

uint32_t CliHost::HitsLeft(uint16_t address) const {
  for (const MorvidHostBreakpoint* record = breakpoints_; record != nullptr; record = record->next) {
    if (record->address == (kCodeSpace | address)) return record->hitCount;
  }
  return 0;
}

void CliHost::Go() { Run(kGoRun, 0, nullptr); }

void CliHost::GoUntil(uint16_t address) {
  uint32_t at = kCodeSpace | address;
  Run(kGoUntil, 0, &at);
}

void CliHost::Step(uint32_t count) { Run(kGoSteps, count, nullptr); }

std::vector<std::string> CliHost::Registers() {
  std::vector<std::string> lines;
  if (pane_ == nullptr) return lines;
  MorvidRegisterItem* items = pane_->items;
  pane_->read(&items[0], kPaneRefresh);
  for (uint32_t i = 0; i + 1 < pane_->itemCount; ++i) {
    pane_->read(&items[i], 0);
    std::string value = items[i].valueText;
    while (!value.empty() && value.back() == ' ') value.pop_back();
    lines.push_back(std::string(items[i].name) + "=" + value);
  }
  return lines;
}

bool CliHost::ReadMemory(uint8_t space, uint16_t address, uint32_t count, std::vector<uint8_t>* bytes) {
  bytes->assign(count, 0);
  MorvidMemAccRecord record{InSpace(space, address), 0};
  return api_.MemAcc(1, bytes->data(), &record, count) == 0;
}

bool CliHost::WriteMemory(uint8_t space, uint16_t address, const std::vector<uint8_t>& bytes) {
  std::vector<uint8_t> copy = bytes;
  MorvidMemAccRecord record{InSpace(space, address), 0};
  return api_.MemAcc(2, copy.data(), &record, static_cast<uint32_t>(copy.size())) == 0;
}

}  // namespace morvid::host
