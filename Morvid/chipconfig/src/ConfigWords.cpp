#include "chipconfig/ConfigWords.h"

#include <mutex>

namespace chipconfig {
namespace {

// The download path reads the block on whichever thread the host calls from
// while an encoding may replace it on another, so it is copied under a lock.
std::mutex g_lock;
ConfigWordBlock g_block{};

}  // namespace

ConfigWordBlock CurrentConfigWords() {
  std::lock_guard<std::mutex> guard(g_lock);
  return g_block;
}

void SetConfigWords(const ConfigWordBlock& block) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_block = block;
}

}  // namespace chipconfig
