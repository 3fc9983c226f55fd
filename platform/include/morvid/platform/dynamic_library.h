// Loading a library and finding its exported functions, the way a host loads
// the driver (LoadLibrary / dlopen).
#pragma once
#include <string>

namespace morvid::platform {

class DynamicLibrary {
 public:
  DynamicLibrary() = default;
  ~DynamicLibrary();
  DynamicLibrary(const DynamicLibrary&) = delete;
  DynamicLibrary& operator=(const DynamicLibrary&) = delete;

  // False with Error() set when the library cannot be loaded.
  bool Open(const std::string& path);
  // The exported function `name`, or null.
  void* Symbol(const char* name) const;
  const std::string& Error() const { return error_; }

 private:
  void* handle_ = nullptr;
  std::string error_;
};

}  // namespace morvid::platform
