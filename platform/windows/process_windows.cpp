/*
 * Starts child programs with standard output and standard error sent to files, and tracks each
 * child by its process handle. Start builds a command line quoted for CommandLineToArgvW and
 * creates the child suspended. It then places the child in a process-wide job that ends its
 * members when this process ends, and resumes it. Wait and Kill close the handle once the child
 * has ended, and the object is then not running again. The destructor kills a child that is still
 * running.
 */
#include <windows.h>

#include "morvid/platform/process.h"
#include "morvid/platform/system.h"

namespace morvid::platform {
namespace {

// This is the exit status Kill gives a terminated child.
constexpr UINT kKilledStatus = 137;

// One argument quoted for CommandLineToArgvW's rules: backslashes double
// before a quote, quotes escaped.
std::string Quote(const std::string& argument) {
  // An argument with no space, tab or quote passes unchanged; an empty one is quoted so that it
  // still counts as an argument.
  if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos) return argument;
  std::string out = "\"";
  std::size_t backslashes = 0;
  for (char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      // Before a quote, each pending backslash is doubled and one more escapes the quote, so a\"b
      // becomes a\\\"b inside the quotes.
      out.append(backslashes * 2 + 1, '\\');
    } else {
      out.append(backslashes, '\\');
    }
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, '\\');
  out += '"';
  return out;
}

// The job every child joins: its handle closes when this process ends,
// however it ends, and the system then ends the children. Made once, kept
// for the life of the process; nullptr when the system refuses one.
HANDLE ChildrenJob() {
  static const HANDLE job = [] {
    HANDLE made = CreateJobObjectA(nullptr, nullptr);
    if (made == nullptr) return made;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(made, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
      CloseHandle(made);
      return HANDLE{nullptr};
    }
    return made;
  }();
  return job;
}

HANDLE CreateInheritable(const std::string& path) {
  SECURITY_ATTRIBUTES attributes{};
  attributes.nLength = sizeof attributes;
  attributes.bInheritHandle = TRUE;
  // The handle is inheritable so that the child receives it through STARTUPINFO; CREATE_ALWAYS
  // truncates an existing file.
  return CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &attributes, CREATE_ALWAYS,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

struct ChildProcess::State {
  HANDLE process = nullptr;
};

ChildProcess::ChildProcess() : state_(std::make_unique<State>()) {}

ChildProcess::~ChildProcess() {
  if (Running()) Kill();
}

// A non-null handle means the child was started and has not yet been waited for or killed.
bool ChildProcess::Running() const { return state_->process != nullptr; }

bool ChildProcess::Start(const std::vector<std::string>& arguments, const std::string& outputPath,
                         const std::string& errorPath, std::string* error) {
  if (arguments.empty()) {
    *error = "no program to start";
    return false;
  }
  const HANDLE out = CreateInheritable(outputPath);
  // The error file is created only if the output file was, and the message names whichever path
  // failed.
  const HANDLE err = out == INVALID_HANDLE_VALUE ? INVALID_HANDLE_VALUE : CreateInheritable(errorPath);
  if (out == INVALID_HANDLE_VALUE || err == INVALID_HANDLE_VALUE) {
    *error = "cannot create " + (out == INVALID_HANDLE_VALUE ? outputPath : errorPath) + ": " +
             SystemErrorText(GetLastError());
    if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
    return false;
  }
  std::string commandLine;
  for (const std::string& a : arguments) {
    if (!commandLine.empty()) commandLine += ' ';
    commandLine += Quote(a);
  }
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION info{};
  std::fflush(stdout);
  std::fflush(stderr);
  // Suspended until it is in the job, so that nothing it starts escapes.
  const BOOL started = CreateProcessA(arguments[0].c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                      CREATE_SUSPENDED, nullptr, nullptr, &startup, &info);
  // The error code is read at once, before CloseHandle can overwrite it.
  const DWORD startError = GetLastError();
  // The child holds its own inherited copies of these handles, so this process closes its copies
  // whether or not the start succeeded.
  CloseHandle(out);
  CloseHandle(err);
  if (!started) {
    *error = "cannot start " + arguments[0] + ": " + SystemErrorText(startError);
    return false;
  }
  // Outside a job (the system refused one) the child still runs, as before.
  const HANDLE job = ChildrenJob();
  if (job != nullptr) AssignProcessToJobObject(job, info.hProcess);
  // The main thread is resumed only after the child has been offered to the job.
  ResumeThread(info.hThread);
  CloseHandle(info.hThread);
  state_->process = info.hProcess;
  return true;
}

// Returns false when no child is running or when the timeout passes first; status is written only
// when the result is true.
bool ChildProcess::Wait(uint32_t milliseconds, int* status) {
  if (!Running()) return false;
  if (WaitForSingleObject(state_->process, milliseconds) != WAIT_OBJECT_0) return false;
  DWORD code = 0;
  GetExitCodeProcess(state_->process, &code);
  CloseHandle(state_->process);
  state_->process = nullptr;
  *status = static_cast<int>(code);
  return true;
}

void ChildProcess::Kill() {
  if (!Running()) return;
  TerminateProcess(state_->process, kKilledStatus);
  // TerminateProcess returns before the process has ended, so the handle is waited on before it is
  // closed.
  WaitForSingleObject(state_->process, INFINITE);
  CloseHandle(state_->process);
  state_->process = nullptr;
}

uint32_t CurrentProcessId() { return GetCurrentProcessId(); }

bool ProcessAlive(uint32_t id) {
  if (id == 0) return false;
  const HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id);
  // A process that exists but cannot be opened counts as alive; any other failure to open it
  // counts as gone. Id 0 is never alive.
  if (process == nullptr) return GetLastError() == ERROR_ACCESS_DENIED;
  // A zero timeout only tests the handle, which is signalled once the process has ended.
  const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  CloseHandle(process);
  return running;
}

}  // namespace morvid::platform
