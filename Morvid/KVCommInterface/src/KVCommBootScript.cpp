// The boot-script executor: walks the parsed steps in order and runs each on
// the ICE's boot loader.
#include <algorithm>
#include <cstddef>

#include "kvcomm/KVCommInterface.h"

namespace kvcomm {
namespace {

static_assert(kMaxBootRegisters == kMaxRegisterPairs, "a register-list step holds the parser's pairs");

// Types above this one end the script as finished.
constexpr int32_t kLastStepType = ACT_APPINIT;
// A write step of this kind writes its register list instead of a code file.
constexpr int32_t kRegisterListKind = 14;

constexpr int kScriptCompleted = 1;
constexpr int kScriptFailed = 0;

// The one place where a script step becomes a transfer step.
BootTransferStep ToTransferStep(const ScriptAction& action) {
  BootTransferStep step;
  step.address = action.address;
  // A negative length is no length at all; the read refuses it.
  step.length = action.length > 0 ? static_cast<uint32_t>(action.length) : 0;
  step.chipTypeIndex = action.chipTypeIndex;
  step.readBackVerify = action.readBackVerify != 0;
  step.commandId = action.commandId.c_str();
  step.codeFile = action.codeFile.c_str();
  step.registerCount = action.registerCount;
  const std::size_t held = std::min<std::size_t>(action.registerCount, kMaxRegisterPairs);
  step.registerAddresses.assign(action.registerAddresses.begin(), action.registerAddresses.begin() + held);
  step.registerValues.assign(action.registerValues.begin(), action.registerValues.begin() + held);
  return step;
}

}  // namespace

int KVCommInterface::RunBootActions(const ScriptActionList& actions) {
  for (const ScriptAction& action : actions) {
    if (action.actionType > kLastStepType) return kScriptCompleted;
    if (action.disabled != 0) continue;

    KVResult result = kvusb::kResultOk;
    switch (action.actionType) {
      case ACT_READ:
        result = ReadToFile(ToTransferStep(action));
        break;
      case ACT_WRITE:
        result = action.chipTypeIndex == kRegisterListKind ? WriteRegisterList(ToTransferStep(action))
                                                           : WriteCodeFile(ToTransferStep(action));
        break;
      case ACT_JUMP:
        result = JumpTo(action.address);
        break;
      case ACT_RESETDEVICE:
        result = ResetDevice(false);
        break;
      case ACT_SENDCOMMAND:
        result = SendRawCdb(ToTransferStep(action));
        break;
      default:
        return static_cast<int>(kvusb::kResultUnsupportedBootStep);
    }
    if (result != kvusb::kResultOk) return kScriptFailed;
  }
  return kScriptCompleted;
}

}  // namespace kvcomm
