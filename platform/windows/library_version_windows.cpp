#include <windows.h>

#include <string>
#include <vector>

#include "morvid/platform/library_version.h"

namespace morvid::platform {

// The fixed part of the file's VERSIONINFO resource: the numeric version,
// independent of the language blocks of the string part. Paths are in the
// ANSI code page, as DynamicLibrary::Open takes them.
std::string LibraryFileVersion(const std::string& libraryPath) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeA(libraryPath.c_str(), &ignored);
  if (size == 0) return {};
  std::vector<char> block(size);
  if (!GetFileVersionInfoA(libraryPath.c_str(), 0, size, block.data())) return {};
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  if (!VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&fixed), &length) || fixed == nullptr ||
      length < sizeof(VS_FIXEDFILEINFO) || fixed->dwSignature != VS_FFI_SIGNATURE) {
    return {};
  }
  return std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." + std::to_string(LOWORD(fixed->dwFileVersionMS)) +
         "." + std::to_string(HIWORD(fixed->dwFileVersionLS));
}

}  // namespace morvid::platform
