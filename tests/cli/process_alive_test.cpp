// Whether a gang's process is gone, as the next gang asks before removing
// its folder: a live process is alive, also one of another user; an ended
// one is gone even before its parent has reaped it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "morvid/platform/process.h"
#include "morvid/platform/system.h"

namespace morvid::platform {
namespace {

// The one-letter state /proc shows for a process.
char ProcState(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const std::size_t end = line.rfind(')');
  return end == std::string::npos || end + 2 >= line.size() ? '?' : line[end + 2];
}

TEST(ProcessAlive, TellsLiveFromEnded) {
  EXPECT_TRUE(ProcessAlive(CurrentProcessId()));
  EXPECT_TRUE(ProcessAlive(1));  // init: another user's process where the tests do not run as root
  EXPECT_FALSE(ProcessAlive(0));
  EXPECT_FALSE(ProcessAlive(static_cast<uint32_t>(-1)));  // never "every process"

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    pause();
    _exit(0);
  }
  EXPECT_TRUE(ProcessAlive(static_cast<uint32_t>(child)));
  kill(child, SIGKILL);
  for (int i = 0; i < 500 && ProcState(child) != 'Z'; ++i) SleepMs(2);
  ASSERT_EQ(ProcState(child), 'Z');
  EXPECT_FALSE(ProcessAlive(static_cast<uint32_t>(child))) << "ended, not yet reaped";
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_FALSE(ProcessAlive(static_cast<uint32_t>(child))) << "reaped";
}

}  // namespace
}  // namespace morvid::platform
