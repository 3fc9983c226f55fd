#include <windows.h>

#include "morvid/platform/dynamic_library.h"
#include "morvid/platform/system.h"

namespace morvid::platform {

// Frees the library only if Open loaded it.
DynamicLibrary::~DynamicLibrary() {
  if (handle_ != nullptr) FreeLibrary(static_cast<HMODULE>(handle_));
}

bool DynamicLibrary::Open(const std::string& path) {
  // On failure handle_ stays null, and error_ holds the path with the system's text for the error.
  handle_ = LoadLibraryA(path.c_str());
  if (handle_ == nullptr) {
    error_ = path + ": " + SystemErrorText(GetLastError());
    return false;
  }
  return true;
}

void* DynamicLibrary::Symbol(const char* name) const {
  // Returns null when no library is open or when the name is not exported.
  if (handle_ == nullptr) return nullptr;
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}

}  // namespace morvid::platform
