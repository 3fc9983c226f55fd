// Requests from outside to end the program: Ctrl+C and termination requests
// (Linux: SIGINT, SIGTERM, SIGHUP; Windows: the console's Ctrl+C, Ctrl+Break,
// close, log-off and shut-down events). A program that must clean up before
// it ends (stop its child processes, remove its temporary files) holds an
// InterruptCatcher meanwhile: the requests are only recorded, and the
// program polls Caught() and ends by itself.
#pragma once

namespace morvid::platform {

class InterruptCatcher {
 public:
  // One at a time in a process. On Linux a signal this process was started
  // to ignore (nohup, a background job of a shell) stays ignored.
  InterruptCatcher();
  // Restores the handling there was before. On Windows a close, log-off or
  // shut-down event ends the process as soon as its handler returns, so
  // the handler waits (about 5 s at most) for this destructor.
  ~InterruptCatcher();
  InterruptCatcher(const InterruptCatcher&) = delete;
  InterruptCatcher& operator=(const InterruptCatcher&) = delete;

  // The first request caught since construction ("SIGINT", "SIGTERM",
  // "Ctrl+C", "console close", ...), nullptr while none came.
  const char* Caught() const;
};

}  // namespace morvid::platform
