// Parse arbitrary bytes as a boot script. A failed parse must leave the
// caller's list and CPU kind as they were; a successful one appends at most
// one step per section and keeps every register count within the arrays.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "scriptparser/ConfigAccess.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "/tmp/morvid-fuzz-bootscript-" + std::to_string(std::rand()) + ".conf";
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);

  ScriptActionList actions;
  ScriptAction sentinel;
  sentinel.remark = "sentinel";
  actions.Add(sentinel);
  int cpuKind = -7;
  const int result = ParseBootScript(path.c_str(), &cpuKind, actions);
  if (result == 0) {
    if (cpuKind != -7 || actions.GetSize() != 1) std::abort();
    return 0;
  }
  if (result != 1 || cpuKind < 0 || cpuKind > 18) std::abort();
  if (std::string(actions.GetAt(0)->remark) != "sentinel") std::abort();
  for (const ScriptAction& action : actions) {
    if (action.registerCount > kMaxRegisterPairs) std::abort();
  }
  return 0;
}
