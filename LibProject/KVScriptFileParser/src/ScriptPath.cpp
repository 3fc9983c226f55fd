#include "scriptparser/ScriptPath.h"

#include <string_view>

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// Length of the "." or ".." component right after the separator at `at`
// (1 or 2), or 0 when the component there is something else (".git" is a
// name, not a dot component).
size_t DotComponentAt(const std::string& path, size_t at) {
  size_t dots = 0;
  while (dots < 2 && at + 1 + dots < path.size() && path[at + 1 + dots] == '.') ++dots;
  const size_t end = at + 1 + dots;
  if (dots == 0 || (end < path.size() && !IsSeparator(path[end]))) return 0;
  return dots;
}

// Length of the share root "\\server\share" (either separator) that starts
// the path, 0 when the path does not start with two separators. Device paths
// ("\\?\C:", "\\.\pipe") have the same shape and are kept whole too.
size_t ShareRootLength(const std::string& path) {
  if (path.size() < 2 || !IsSeparator(path[0]) || !IsSeparator(path[1])) return 0;
  const size_t serverEnd = path.find_first_of("\\/", 2);
  if (serverEnd == std::string::npos) return path.size();
  size_t shareEnd = path.find_first_of("\\/", serverEnd + 1);
  if (shareEnd == std::string::npos) shareEnd = path.size();
  // "\\server\.." names no share: the root is the server alone.
  const std::string_view share(path.data() + serverEnd + 1, shareEnd - serverEnd - 1);
  return share == "." || share == ".." ? serverEnd : shareEnd;
}

// Removes "\." and "\..\" (with the component before it) from left to right.
// ".." never climbs above the root: a share, a drive "C:" or the leading
// separator stay, and the ".." at them is dropped.
void FoldDotComponents(std::string& path) {
  const size_t rootEnd = ShareRootLength(path);
  for (;;) {
    size_t at = rootEnd;
    size_t dots = 0;
    for (; at < path.size(); ++at) {
      if (IsSeparator(path[at]) && (dots = DotComponentAt(path, at)) != 0) break;
    }
    if (at >= path.size()) return;
    const size_t end = at + 1 + dots;
    if (dots == 1) {
      path.erase(at, end - at);
      continue;
    }
    // ".." removes the component before it together with that component's
    // own leading separator.
    const size_t previous = at == 0 ? std::string::npos : path.find_last_of("\\/", at - 1);
    const size_t componentStart = previous == std::string::npos ? 0 : previous + 1;
    const std::string_view component(path.data() + componentStart, at - componentStart);
    const bool atRoot = componentStart < rootEnd ||
                        (component.empty() ? previous == std::string::npos : component.back() == ':');
    if (atRoot) {
      path.erase(at, end - at);
    } else {
      const size_t eraseFrom = previous == std::string::npos ? 0 : previous;
      path.erase(eraseFrom, end - eraseFrom);
    }
  }
}

}  // namespace

std::string ResolveScriptPath(const std::string& value, const std::string& appDirectory) {
  if (value.empty()) return value;
  if (value.find_first_of("\\/") == std::string::npos) return appDirectory + "\\Code\\" + value;
  const bool dotRelative =
      StartsWith(value, ".\\") || StartsWith(value, "./") || StartsWith(value, "..\\") || StartsWith(value, "../");
  if (!dotRelative) return value;

  std::string joined;
  if (value.find(':') != std::string::npos) {
    joined = value;
  } else {
    joined = appDirectory;
    if (joined.empty() || !IsSeparator(joined.back())) joined.push_back('\\');
    joined += value;
  }
  FoldDotComponents(joined);
  return joined;
}
