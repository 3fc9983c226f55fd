// A process-wide replaceable callback with its context, read and replaced
// under a lock (tests install and remove hooks while other threads run).
#pragma once
#include <mutex>
#include <utility>

namespace morvid::platform {

template <typename Fn>
class CallbackSlot {
 public:
  void Set(Fn fn, void* context) {
    std::lock_guard<std::mutex> lock(mutex_);
    fn_ = fn;
    context_ = context;
  }
  std::pair<Fn, void*> Get() {
    std::lock_guard<std::mutex> lock(mutex_);
    return {fn_, context_};
  }

 private:
  std::mutex mutex_;
  Fn fn_ = nullptr;
  void* context_ = nullptr;
};

}  // namespace morvid::platform
