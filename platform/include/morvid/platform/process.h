// Child processes: a host that works on several ICEs at once runs one child
// process per ICE (the driver keeps process-wide state). Process identity,
// so that files a process leaves behind can be told from a live one's.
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
  // A child does not outlive its starter, even one killed outright: it is
  // killed when the starting thread ends on Linux (start children from the
  // main thread), when the last handle of this process goes on Windows.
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

// The id of this process.
uint32_t CurrentProcessId();

// True while the process `id` runs, also one of another user; false once it
// has ended (on Linux also when it has ended and waits to be reaped).
bool ProcessAlive(uint32_t id);

}  // namespace morvid::platform
