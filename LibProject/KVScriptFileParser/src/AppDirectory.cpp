#include <string>

#include "morvid/platform/system.h"
#include "scriptparser/ConfigAccess.h"

C_CLString& GetAppDirectory(C_CLString& directory) {
  try {
    std::string path = morvid::platform::ExecutablePath();
    size_t separator = path.rfind('\\');
    if (separator == std::string::npos) separator = path.rfind('/');
    if (separator != std::string::npos) {
      // A name ending in a "." element ("...\.\tool.exe") loses that element.
      if (separator > 0 && path[separator - 1] == '.') --separator;
      path.resize(separator);
    }
    directory = C_CLString(std::move(path));
  } catch (...) {
    directory.Empty();
  }
  return directory;
}
