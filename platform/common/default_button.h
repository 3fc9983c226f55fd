// The answer a box gives when nobody can click it: its first button.
#pragma once
#include <cstdint>

#include "morvid/platform/host_window.h"

namespace morvid::platform {

inline int DefaultButtonResult(uint32_t style) {
  switch (style & 0xF) {
    case kBoxYesNo:
    case 0x3:  // yes / no / cancel
      return kIdYes;
    default:
      return kIdOk;
  }
}

}  // namespace morvid::platform
