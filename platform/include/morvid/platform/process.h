// Child processes: a host that works on several ICEs at once runs one child
// process per ICE (the driver keeps process-wide state).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace morvid::platform {

class ChildProcess {
 public:
  ChildProcess();
  ~ChildProcess();  // kills a child still running
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Starts the program `arguments[0]` with the other arguments; its standard
  // output goes to the file `outputPath` and its standard error to
  // `errorPath` (both created or truncated). False with `error` set.
  bool Start(const std::vector<std::string>& arguments, const std::string& outputPath, const std::string& errorPath,
             std::string* error);
  // Waits at most `milliseconds` for the child to end. True when it ended,
  // with its exit status in *status (128 + signal number for a signal).
  bool Wait(uint32_t milliseconds, int* status);
  // Ends the child at once and reaps it.
  void Kill();
  bool Running() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace morvid::platform
