#include "debug/DebugCommands.h"

#include <vector>

#include "args/Parsing.h"
#include "debug/DebugShell.h"
#include "debug/MemoryFiles.h"

namespace morvid::cli {

Outcome RunDebugCommand(const std::string& name, const CommandArguments& a, DebugSession& session,
                        host::CliHost& host,
                        Reporter& out, uint32_t timeoutMs, nlohmann::json* data) {
  if (Outcome started = session.Start(); !started.ok()) return started;
  std::string error;
  if (name == "read") {
    MemoryRange range;
    if (!ParseMemoryRange(a.memory, true, &range, &error)) return Outcome::Fail(ExitStatus::kUsage, error);
    return session.Read(range, a.output, data);
  }
  if (name == "write") {
    MemoryRange range;
    std::vector<uint8_t> bytes;
    if (!ParseMemoryRange(a.memory, false, &range, &error)) return Outcome::Fail(ExitStatus::kUsage, error);
    if (!a.input.empty()) {
      if (!LoadBytes(a.input, &bytes, &error)) return Outcome::Fail(ExitStatus::kUsage, error);
    } else if (!ParseHexBytes(a.bytes, &bytes)) {
      return Outcome::Fail(ExitStatus::kUsage, "bad hex bytes '" + a.bytes + "' (give HEXBYTES or -i FILE)");
    }
    return session.Write(range, bytes, data);
  }
  if (name == "regs") return session.Registers(data);
  if (name == "reset") return session.Reset(data);
  if (name == "step") return session.Step(a.steps, data);
  if (name == "until") {
    uint16_t address = 0;
    if (!ParseAddress(a.address, &address)) return Outcome::Fail(ExitStatus::kUsage, "bad address '" + a.address + "'");
    return session.Until(address, data);
  }
  if (name == "go" || name == "break") {
    for (const std::string& text : a.breaks) {
      BreakRequest request;
      if (!ParseBreakRequest(text, &request)) return Outcome::Fail(ExitStatus::kUsage, "bad breakpoint '" + text + "'");
      if (Outcome added = session.AddBreak(request, data); !added.ok()) return added;
    }
    return session.Go(data);
  }
  if (name == "debug") return RunDebugShell(session, host, out, *MakePromptInput(out), timeoutMs);
  return Outcome::Fail(ExitStatus::kUsage, "unknown command " + name);
}

}  // namespace morvid::cli
