// What the driver shows the debugger, as debug adapter events: its output
// window text and message boxes as output events, its progress jobs (erase,
// program, verify) as progress events when the client takes them (else as
// output lines).
#pragma once
#include <atomic>
#include <string>

#include "dap/Channel.h"
#include "hostlink/HostEvents.h"

namespace morvid::dap {

class DapEvents final : public host::HostEvents {
 public:
  explicit DapEvents(Channel& channel) : channel_(channel) {}
  void SetProgressReporting(bool on) { progress_ = on; }

  void Text(const std::string& text) override { channel_.Output(text); }
  void Box(const std::string& caption, const std::string& text, bool isError) override;
  void ProgressStart(const std::string& caption) override;
  void ProgressPosition(uint32_t percent) override;
  void ProgressEnd() override;
  void HostCommand(const std::string&) override {}  // the IDE's view commands: nothing to show here

 private:
  Channel& channel_;
  bool progress_ = false;
  int jobs_ = 0;
  std::string id_;  // the job in progress; empty: none
};

}  // namespace morvid::dap
