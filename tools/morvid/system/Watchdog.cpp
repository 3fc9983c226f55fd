/*
 * Each bound gets one thread that waits on wake_ until the time runs out or the destructor
 * cancels; a bound of 0 starts no thread.
 */
#include "system/Watchdog.h"

#include <chrono>

namespace morvid::cli {

Watchdog::Watchdog(uint32_t milliseconds, std::function<void()> onExpiry) {
  if (milliseconds == 0) return;
  thread_ = std::thread([this, milliseconds, action = std::move(onExpiry)] {
    std::unique_lock<std::mutex> hold(lock_);
    // The lock is released before the action runs, so the destructor can still set cancelled_; it
    // then waits for the action in join.
    if (wake_.wait_for(hold, std::chrono::milliseconds(milliseconds), [this] { return cancelled_; })) return;
    hold.unlock();
    action();
  });
}

Watchdog::~Watchdog() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    cancelled_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

}  // namespace morvid::cli
