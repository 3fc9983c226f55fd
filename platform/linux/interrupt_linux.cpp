/*
 * Records the first SIGINT, SIGTERM or SIGHUP that arrives while an InterruptCatcher exists. The
 * constructor installs a handler that stores the signal number in an atomic, Caught names it, and
 * the destructor restores the previous handlers. All state is global, so one catcher at a time.
 */
#include <signal.h>

#include <atomic>
#include <cstddef>

#include "morvid/platform/interrupt.h"

namespace morvid::platform {
namespace {

constexpr int kCaughtSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr std::size_t kSignalCount = sizeof kCaughtSignals / sizeof kCaughtSignals[0];

static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs lock-free atomics");
std::atomic<int> g_caught{0};  // the first signal caught, 0 while none
struct sigaction g_previous[kSignalCount];
bool g_replaced[kSignalCount];

extern "C" void OnRequest(int signal) {
  int none = 0;
  // Only the first signal is kept, since the exchange succeeds only while the value is still 0.
  g_caught.compare_exchange_strong(none, signal);
}

}  // namespace

InterruptCatcher::InterruptCatcher() {
  g_caught = 0;
  for (std::size_t i = 0; i < kSignalCount; ++i) {
    g_replaced[i] = false;
    if (sigaction(kCaughtSignals[i], nullptr, &g_previous[i]) != 0) continue;
    // A signal the process ignores stays ignored.
    if (g_previous[i].sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = &OnRequest;
    sigemptyset(&action.sa_mask);
    // SA_RESTART lets interrupted system calls resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    g_replaced[i] = sigaction(kCaughtSignals[i], &action, nullptr) == 0;
  }
}

InterruptCatcher::~InterruptCatcher() {
  for (std::size_t i = 0; i < kSignalCount; ++i) {
    if (g_replaced[i]) sigaction(kCaughtSignals[i], &g_previous[i], nullptr);
  }
}

const char* InterruptCatcher::Caught() const {
  switch (g_caught.load()) {
    case 0: return nullptr;
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    default: return "a signal";
  }
}

}  // namespace morvid::platform
