// A stand-in for the debugger in tests: registers a window, message number,
// service callback, breakpoint list and PC slot with the driver the way the
// host does, and records everything the driver sends, posts, shows and asks.
//
// The window is OS-specific (a message-only window on Windows, a
// MorvidHostInterface record elsewhere); everything else is shared.
#pragma once
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "morvid_exports.h"

namespace morvid::test {

struct HostMessage {
  uint32_t message;
  uintptr_t wparam;
  std::string text;         // for output-window texts (wparam 6 and 12)
  MorvidSerialRecord serial{};  // for wparam 3
  bool posted;
};

struct HostBox {
  std::string text;
  std::string caption;
  uint32_t style;
};

// A progress record as the host received it (service 2).
struct ProgressEvent {
  uint32_t job;
  uint32_t position;
  std::string caption;
  bool operator==(const ProgressEvent&) const = default;
};

struct ServiceCall {
  uint32_t service;
  std::string text;  // command lines (service 4)
  uintptr_t data;
};

class TestHost {
 public:
  static constexpr uint32_t kMessageId = 0x4711;

  TestHost();
  ~TestHost();
  TestHost(const TestHost&) = delete;
  TestHost& operator=(const TestHost&) = delete;

  // AG_Init 0x030A, 0x0311, 0x0312, 0x030E and 0x030F.
  void Register();
  // The window handle as the driver receives it.
  void* Window();
  // Delivers posted messages that are waiting (Windows queues them).
  void Pump();

  std::vector<HostMessage> Messages();
  std::vector<HostMessage> Posts();
  std::vector<std::string> OutputTexts();  // wparam 6 and 12, in order
  std::string Output();                     // all output texts joined
  std::vector<HostBox> Boxes();
  std::vector<ServiceCall> Services();
  std::vector<ProgressEvent> Progress();
  // The loaded program handed out by service 15, one record per block (all
  // carrying the program's total); empty: the host has no program.
  void SetProgram(std::vector<MorvidProgramRecord> records);
  int CountPosts(uintptr_t wparam);
  void Clear();

  MorvidHostBreakpoint* breakpointHead = nullptr;
  uint32_t pcSlot = 0;
  MorvidRegisterPaneDefinition* pane = nullptr;

  // Called by the backends and the callback.
  void RecordMessage(uint32_t message, uintptr_t wparam, intptr_t lparam, bool posted);
  int RecordBox(const char* text, const char* caption, uint32_t style);

 private:
  static intptr_t Callback(uint32_t service, void* data);
  const MorvidProgramRecord* NextProgramRecord(const MorvidProgramRecord* previous) const;
  void CreateWindowBackend();
  void DestroyWindowBackend();

  std::mutex mutex_;
  std::vector<HostMessage> messages_;
  std::vector<HostBox> boxes_;
  std::vector<ServiceCall> services_;
  std::vector<ProgressEvent> progress_;
  std::vector<MorvidProgramRecord> program_;
  void* backend_ = nullptr;
};

}  // namespace morvid::test
