/*
 * Derives the application directory from the executable's full path. ExecutableDirectory cuts that
 * path, and GetAppDirectory stores the result in a C_CLString, leaving it empty when any exception
 * is thrown.
 */
#include "scriptparser/AppDirectory.h"

#include "morvid/platform/system.h"
#include "scriptparser/ConfigAccess.h"

std::string ExecutableDirectory(const std::string& executablePath) {
  size_t separator = executablePath.find_last_of("\\/");
  if (separator == std::string::npos) return executablePath;
  if (separator > 0 && executablePath[separator - 1] == '.') --separator;
  return executablePath.substr(0, separator);
}

C_CLString& GetAppDirectory(C_CLString& directory) {
  try {
    directory = C_CLString(ExecutableDirectory(morvid::platform::ExecutablePath()));
  } catch (...) {
    directory.Empty();
  }
  return directory;
}
