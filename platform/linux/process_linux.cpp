/*
 * Runs a child program with its standard output and error sent to files, then polls it or kills
 * it; also checks whether any process id is alive. ChildProcess keeps only the pid, which is
 * positive while a child is unreaped. Wait and Kill reap the child and reset the pid to -1, and
 * the destructor kills a child still running.
 */
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>

#include "morvid/platform/process.h"
#include "morvid/platform/system.h"

namespace morvid::platform {
namespace {

constexpr uint32_t kPollMs = 5;
constexpr int kSignalStatusBase = 128;
constexpr int kExecFailedStatus = 127;

// Turns a wait status into an exit code: a normal exit gives its code, and a signal gives 128 plus
// its number, e.g. SIGKILL (9) gives 137.
int StatusOf(int waitStatus) {
  if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
  if (WIFSIGNALED(waitStatus)) return kSignalStatusBase + WTERMSIG(waitStatus);
  return kSignalStatusBase;
}

}  // namespace

struct ChildProcess::State {
  pid_t pid = -1;
};

ChildProcess::ChildProcess() : state_(std::make_unique<State>()) {}

ChildProcess::~ChildProcess() {
  if (Running()) Kill();
}

bool ChildProcess::Running() const { return state_->pid > 0; }

bool ChildProcess::Start(const std::vector<std::string>& arguments, const std::string& outputPath,
                         const std::string& errorPath, std::string* error) {
  if (arguments.empty()) {
    *error = "no program to start";
    return false;
  }
  const int out = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  // The error file is opened only after the output file opened, so a failure has at most one
  // descriptor to close.
  const int err = out < 0 ? -1 : open(errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out < 0 || err < 0) {
    *error = "cannot create " + (out < 0 ? outputPath : errorPath) + ": " + std::strerror(errno);
    if (out >= 0) close(out);
    return false;
  }
  // argv is built before fork, so the child need not allocate after forking.
  std::vector<char*> argv;
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // Flushing first keeps buffered output from being written twice, once by each process.
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    // Killed with its starter; a starter already gone by now means no child.
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) _exit(kExecFailedStatus);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    execv(argv[0], argv.data());
    _exit(kExecFailedStatus);
  }
  // errno is saved before close can overwrite it.
  const int forkError = errno;
  close(out);
  close(err);
  if (pid < 0) {
    *error = std::string("cannot start a process: ") + std::strerror(forkError);
    return false;
  }
  state_->pid = pid;
  return true;
}

bool ChildProcess::Wait(uint32_t milliseconds, int* status) {
  if (!Running()) return false;
  for (uint32_t waited = 0;; waited += kPollMs) {
    int waitStatus = 0;
    const pid_t done = waitpid(state_->pid, &waitStatus, WNOHANG);
    if (done == state_->pid) {
      state_->pid = -1;
      *status = StatusOf(waitStatus);
      return true;
    }
    // Any error other than an interruption ends the wait with status 128.
    if (done < 0 && errno != EINTR) {
      state_->pid = -1;
      *status = kSignalStatusBase;
      return true;
    }
    // The limit is checked after the poll, so a zero wait still polls once; time advances in 5 ms
    // steps.
    if (waited >= milliseconds) return false;
    SleepMs(kPollMs);
  }
}

void ChildProcess::Kill() {
  if (!Running()) return;
  kill(state_->pid, SIGKILL);
  int waitStatus = 0;
  while (waitpid(state_->pid, &waitStatus, 0) < 0 && errno == EINTR) {
  }
  state_->pid = -1;
}

uint32_t CurrentProcessId() { return static_cast<uint32_t>(getpid()); }

bool ProcessAlive(uint32_t id) {
  const pid_t pid = static_cast<pid_t>(id);
  if (pid <= 0) return false;
  if (kill(pid, 0) != 0 && errno != EPERM) return false;
  // A process that has ended but is not yet reaped still answers kill():
  // its state in /proc, the field after the parenthesised name, is 'Z'.
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  const std::size_t nameEnd = line.rfind(')');
  return nameEnd == std::string::npos || nameEnd + 2 >= line.size() || line[nameEnd + 2] != 'Z';
}

}  // namespace morvid::platform
