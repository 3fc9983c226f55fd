// A lock granted in the order it was asked for.
//
// A USB device serves the requests queued for it one after the other, in the
// order they reach the bus. A plain mutex lets the thread that just released
// it take it again at once, so a go that polls the run status without pause
// could keep a stop request from another thread waiting for seconds. Every
// entry into the simulated ICE takes this lock instead: each caller gets a
// ticket and is let in when its number comes up.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace simice {

class ArrivalOrderLock {
 public:
  void lock() {
    std::unique_lock guard(mutex_);
    const std::uint64_t ticket = nextTicket_++;
    turn_.wait(guard, [&] { return nowServing_ == ticket; });
  }

  void unlock() {
    {
      std::lock_guard guard(mutex_);
      ++nowServing_;
    }
    turn_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable turn_;
  std::uint64_t nextTicket_ = 0;
  std::uint64_t nowServing_ = 0;
};

}  // namespace simice
