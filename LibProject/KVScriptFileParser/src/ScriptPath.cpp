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

// Removes "\." and "\..\" (with the component before it) from left to right.
void FoldDotComponents(std::string& path) {
  for (;;) {
    size_t at = 0;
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
    // own leading separator; at a root (a drive "C:" or nothing) it stays there.
    const size_t previous = at == 0 ? std::string::npos : path.find_last_of("\\/", at - 1);
    const size_t componentStart = previous == std::string::npos ? 0 : previous + 1;
    const std::string_view component(path.data() + componentStart, at - componentStart);
    const bool atRoot = component.empty() ? previous == std::string::npos : component.back() == ':';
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
