/*
 * Implements the test host's shared side. The constructor makes the new instance the active host,
 * builds the OS window backend and routes message boxes to RecordBox. A static service callback
 * finds that active host through a file-level pointer. Recorders append sent and posted messages,
 * boxes, service calls and progress records to vectors under one mutex, and the readers return
 * copies taken under the same lock. Messages and Clear call Pump first, so posts still queued in
 * the backend are counted or cleared. Register must follow construction, because it hands the
 * driver the window and this instance's fields.
 */
#include "TestHost.h"

#include <cstring>

#include "morvid/platform/host_window.h"

namespace morvid::test {
namespace {

// Only the most recently constructed host answers the static callback; a destructor clears this
// pointer only if it still names that instance.
TestHost* g_active = nullptr;

int BoxHook(void* context, const char* text, const char* caption, uint32_t style) {
  return static_cast<TestHost*>(context)->RecordBox(text, caption, style);
}

}  // namespace

TestHost::TestHost() {
  g_active = this;
  CreateWindowBackend();
  platform::SetMessageBoxHook(&BoxHook, this);
}

TestHost::~TestHost() {
  platform::SetMessageBoxHook(nullptr, nullptr);
  DestroyWindowBackend();
  if (g_active == this) g_active = nullptr;
}

void TestHost::Register() {
  AG_Init(0x030A, Window());
  AG_Init(0x0311, reinterpret_cast<void*>(static_cast<uintptr_t>(kMessageId)));
  AG_Init(0x0312, reinterpret_cast<void*>(&TestHost::Callback));
  AG_Init(0x030E, &breakpointHead);
  AG_Init(0x030F, &pcSlot);
}

// Every call is logged with its raw data pointer. Service 4 also keeps its command-line text,
// service 3 stores the register pane pointer, service 2 copies a progress record, and service 15
// answers with the next program record.
intptr_t TestHost::Callback(uint32_t service, void* data) {
  TestHost* host = g_active;
  if (host == nullptr) return 0;
  ServiceCall call{service, {}, reinterpret_cast<uintptr_t>(data)};
  if (service == 4 && data != nullptr) call.text = static_cast<const char*>(data);
  if (service == 3) host->pane = static_cast<MorvidRegisterPaneDefinition*>(data);
  std::lock_guard<std::mutex> lock(host->mutex_);
  host->services_.push_back(call);
  if (service == 2 && data != nullptr) {
    const auto* record = static_cast<const MorvidProgress*>(data);
    host->progress_.push_back({record->job, record->position, record->caption != nullptr ? record->caption : ""});
  }
  if (service == 15) return reinterpret_cast<intptr_t>(host->NextProgramRecord(static_cast<MorvidProgramRecord*>(data)));
  return 0;
}

// Walks program_ as an array. A null previous gives the first record, and any record but the last
// gives the one after it. The last record, or a pointer outside the vector, gives null. With 3
// records, previous = &program_[1] returns &program_[2], and previous = &program_[2] returns null.
const MorvidProgramRecord* TestHost::NextProgramRecord(const MorvidProgramRecord* previous) const {
  if (program_.empty()) return nullptr;
  if (previous == nullptr) return &program_.front();
  if (previous < &program_.front() || previous >= &program_.back()) return nullptr;
  return previous + 1;
}

std::vector<ProgressEvent> TestHost::Progress() {
  std::lock_guard<std::mutex> lock(mutex_);
  return progress_;
}

void TestHost::SetProgram(std::vector<MorvidProgramRecord> records) {
  std::lock_guard<std::mutex> lock(mutex_);
  program_ = std::move(records);
}

// For wparam 6 and 12, lparam points to a text, which is copied into a string. For wparam 3,
// lparam points to a MorvidSerialRecord, which is copied byte for byte. Other wparams keep only
// their numbers.
void TestHost::RecordMessage(uint32_t message, uintptr_t wparam, intptr_t lparam, bool posted) {
  HostMessage entry{message, wparam, {}, {}, posted};
  if ((wparam == 6 || wparam == 12) && lparam != 0) entry.text = reinterpret_cast<const char*>(lparam);
  if (wparam == 3 && lparam != 0) std::memcpy(&entry.serial, reinterpret_cast<const void*>(lparam), sizeof entry.serial);
  std::lock_guard<std::mutex> lock(mutex_);
  messages_.push_back(entry);
}

// Every box is answered with platform::kIdOk, whatever its style.
int TestHost::RecordBox(const char* text, const char* caption, uint32_t style) {
  std::lock_guard<std::mutex> lock(mutex_);
  boxes_.push_back({text, caption, style});
  return platform::kIdOk;
}

std::vector<HostMessage> TestHost::Messages() {
  Pump();
  std::lock_guard<std::mutex> lock(mutex_);
  return messages_;
}

std::vector<HostMessage> TestHost::Posts() {
  std::vector<HostMessage> posts;
  for (const HostMessage& m : Messages()) {
    if (m.posted) posts.push_back(m);
  }
  return posts;
}

// Only sent messages count as output; a posted 6 or 12 is left out.
std::vector<std::string> TestHost::OutputTexts() {
  std::vector<std::string> texts;
  for (const HostMessage& m : Messages()) {
    if (!m.posted && (m.wparam == 6 || m.wparam == 12)) texts.push_back(m.text);
  }
  return texts;
}

std::string TestHost::Output() {
  std::string all;
  for (const std::string& text : OutputTexts()) all += text;
  return all;
}

std::vector<HostBox> TestHost::Boxes() {
  std::lock_guard<std::mutex> lock(mutex_);
  return boxes_;
}

std::vector<ServiceCall> TestHost::Services() {
  std::lock_guard<std::mutex> lock(mutex_);
  return services_;
}

int TestHost::CountPosts(uintptr_t wparam) {
  int count = 0;
  for (const HostMessage& m : Posts()) count += m.wparam == wparam ? 1 : 0;
  return count;
}

// Pump runs first so posts queued before this call are recorded and then cleared, rather than
// showing up afterwards. The program set by SetProgram is kept.
void TestHost::Clear() {
  Pump();
  std::lock_guard<std::mutex> lock(mutex_);
  messages_.clear();
  boxes_.clear();
  services_.clear();
  progress_.clear();
}

}  // namespace morvid::test
