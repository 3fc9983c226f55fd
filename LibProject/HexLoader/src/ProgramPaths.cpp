// The HEX path test and the BIN path beside it. Paths use "\" or "/" between
// folders; a drive prefix "C:" ends at ':'. The extension starts at the last
// '.' of the file name.
#include <cctype>
#include <cstring>
#include <string_view>

#include "hexloader/HexLoader.h"

namespace hexloader {
namespace {

constexpr std::string_view kHexExtension = ".hex";
constexpr std::string_view kBinExtension = ".bin";
constexpr std::string_view kComponentEnds = "\\/:";

// Position of the extension's '.', or npos when the file name has none.
std::size_t ExtensionStart(std::string_view path) {
  const std::size_t nameStart = [&] {
    const std::size_t separator = path.find_last_of(kComponentEnds);
    return separator == std::string_view::npos ? 0 : separator + 1;
  }();
  const std::size_t dot = path.rfind('.');
  return (dot == std::string_view::npos || dot < nameStart) ? std::string_view::npos : dot;
}

}  // namespace

bool HasHexExtension(const char* path) {
  if (path == nullptr) return false;
  const std::string_view text(path);
  const std::size_t dot = ExtensionStart(text);
  if (dot == std::string_view::npos) return false;
  const std::string_view extension = text.substr(dot);
  if (extension.size() != kHexExtension.size()) return false;
  for (std::size_t i = 0; i < extension.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(extension[i])) != kHexExtension[i]) return false;
  }
  return true;
}

std::string BinPathFor(const char* hexPath) {
  if (hexPath == nullptr) return {};
  const std::string_view text(hexPath);
  std::string binPath(text.substr(0, ExtensionStart(text)));
  binPath += kBinExtension;
  return binPath;
}

}  // namespace hexloader
