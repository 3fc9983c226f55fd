// A bound on a wait the program cannot interrupt (a driver call that does not
// return): when the time runs out the action runs on the watchdog's thread.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace morvid::cli {

class Watchdog {
 public:
  // `milliseconds` 0 disables the bound.
  Watchdog(uint32_t milliseconds, std::function<void()> onExpiry);
  ~Watchdog();  // cancels
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

 private:
  std::mutex lock_;
  std::condition_variable wake_;
  bool cancelled_ = false;
  std::thread thread_;
};

}  // namespace morvid::cli
