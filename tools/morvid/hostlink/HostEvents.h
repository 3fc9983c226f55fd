// What the driver shows the debugger, passed up from the host registration
// to whatever presents it (terminal, plain lines, JSON events).
#pragma once
#include <cstdint>
#include <string>

namespace morvid::host {

class HostEvents {
 public:
  virtual ~HostEvents() = default;
  // Output-window text: one or more lines, each ending in a line break.
  virtual void Text(const std::string& text) = 0;
  virtual void Box(const std::string& caption, const std::string& text, bool isError) = 0;
  // A progress job: started with its caption, positions in percent, ended.
  virtual void ProgressStart(const std::string& caption) = 0;
  virtual void ProgressPosition(uint32_t percent) = 0;
  virtual void ProgressEnd() = 0;
  // A command line the driver asks the debugger to run (breakpoint commands).
  virtual void HostCommand(const std::string& line) = 0;
};

}  // namespace morvid::host
