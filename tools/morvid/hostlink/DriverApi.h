// The driver's twelve exports, found by name in the loaded library the way
// the debugger finds them.
#pragma once
#include <string>

#include "morvid/platform/dynamic_library.h"
#include "morvid_exports.h"

namespace morvid::host {

struct DriverApi {
  decltype(&::AG_Init) Init = nullptr;
  decltype(&::AG_MemAcc) MemAcc = nullptr;
  decltype(&::AG_MemAtt) MemAtt = nullptr;
  decltype(&::AG_RegAcc) RegAcc = nullptr;
  decltype(&::AG_AllReg) AllReg = nullptr;
  decltype(&::AG_BpInfo) BpInfo = nullptr;
  decltype(&::AG_BreakFunc) BreakFunc = nullptr;
  decltype(&::AG_GoStep) GoStep = nullptr;
  decltype(&::AG_Serial) Serial = nullptr;
  decltype(&::AG_HistFunc) HistFunc = nullptr;
  decltype(&::DllUv3Cap) Uv3Cap = nullptr;
  decltype(&::EnumUv351) Enum351 = nullptr;

  // Loads the library and resolves every export; false with `error` set when
  // the library or one export is missing.
  bool Load(const std::string& path, std::string* error);

 private:
  platform::DynamicLibrary library_;
};

}  // namespace morvid::host
