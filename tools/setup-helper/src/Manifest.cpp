/*
 * Writes a Manifest of path-to-digest pairs as "digest path" lines under a comment header, and
 * parses such text back, skipping blank and '#' lines.
 */
#include "setup/Manifest.h"

namespace setup {

std::string FormatManifest(const Manifest& manifest) {
  std::string text = "# Files Morvid's installer put into this IDE installation, as installed.\n";
  for (const auto& [path, digest] : manifest) text += digest + " " + path + "\n";
  return text;
}

std::optional<Manifest> ParseManifest(std::string_view text) {
  Manifest manifest;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    const size_t space = line.find(' ');
    // The digest ends at the first space, so a path may contain spaces; an empty digest or path
    // rejects the whole text.
    if (space == 0 || space == std::string_view::npos || space + 1 == line.size()) return std::nullopt;
    // A repeated path keeps its last digest.
    manifest[std::string(line.substr(space + 1))] = std::string(line.substr(0, space));
  }
  return manifest;
}

}  // namespace setup
