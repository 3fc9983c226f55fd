/*
 * Loads a shared library with dlopen, resolving all symbols at once and keeping them local; Symbol
 * looks names up, and the destructor closes the handle.
 */
#include <dlfcn.h>

#include "morvid/platform/dynamic_library.h"

namespace morvid::platform {

DynamicLibrary::~DynamicLibrary() {
  if (handle_ != nullptr) dlclose(handle_);
}

bool DynamicLibrary::Open(const std::string& path) {
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    const char* text = dlerror();
    error_ = text != nullptr ? text : "cannot load " + path;
    return false;
  }
  return true;
}

void* DynamicLibrary::Symbol(const char* name) const {
  return handle_ != nullptr ? dlsym(handle_, name) : nullptr;
}

}  // namespace morvid::platform
