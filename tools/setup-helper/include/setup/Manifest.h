// The record an installation leaves for its uninstaller and the next
// installation: each file it is responsible for, by path relative to the
// IDE's folder ('/' separated), with the digest of the bytes it installed.
// One line per file: "<digest> <path>"; lines starting with '#' are notes.
#pragma once
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace setup {

using Manifest = std::map<std::string, std::string>;  // path -> digest

std::string FormatManifest(const Manifest& manifest);
// Nullopt when a line is neither a note nor "<digest> <path>".
std::optional<Manifest> ParseManifest(std::string_view text);

}  // namespace setup
