// The session's evaluator of C expressions, reading the target through the
// host, and the registers of the stop it evaluates at.
#include "debug/DebugSession.h"

#include <cstdlib>

namespace morvid::cli {
namespace {

// The value of "name=0x.." in the register pane's lines.
uint8_t PaneByte(const std::vector<std::string>& lines, const std::string& name) {
  for (const std::string& line : lines) {
    if (line.rfind(name + "=", 0) != 0) continue;
    return static_cast<uint8_t>(std::strtoul(line.c_str() + name.size() + 1, nullptr, 0));
  }
  return 0;
}

}  // namespace

cdebug::Evaluator& DebugSession::Values() {
  if (!values_) values_ = std::make_unique<cdebug::Evaluator>(Symbols(), Memory());
  return *values_;
}

host::HostTargetMemory& DebugSession::Memory() {
  if (!memory_) memory_ = std::make_unique<host::HostTargetMemory>(host_, CodeBytes());
  return *memory_;
}

cdebug::Frame DebugSession::StopFrame() { return FrameOf(host_.Registers()); }

cdebug::Frame DebugSession::FrameOf(const std::vector<std::string>& pane) const {
  return cdebug::Frame{host_.Pc(), PaneByte(pane, "sp"), PaneByte(pane, "psw")};
}

}  // namespace morvid::cli
