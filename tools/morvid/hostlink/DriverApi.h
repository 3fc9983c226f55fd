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

  // Takes the exports of a driver linked into this program instead of a
  // loaded library (benchmarks and soaks that run the driver core in
  // process). Defined here, so only a program that calls it needs the driver.
  void UseLinked() {
    Init = &::AG_Init;
    MemAcc = &::AG_MemAcc;
    MemAtt = &::AG_MemAtt;
    RegAcc = &::AG_RegAcc;
    AllReg = &::AG_AllReg;
    BpInfo = &::AG_BpInfo;
    BreakFunc = &::AG_BreakFunc;
    GoStep = &::AG_GoStep;
    Serial = &::AG_Serial;
    HistFunc = &::AG_HistFunc;
    Uv3Cap = &::DllUv3Cap;
    Enum351 = &::EnumUv351;
  }

 private:
  platform::DynamicLibrary library_;
};

}  // namespace morvid::host
