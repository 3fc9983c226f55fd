// A file's fingerprint for telling whether it changed since it was
// installed: its size and 64-bit FNV-1a hash of its bytes, as one text.
// It detects edits and replacements, not a deliberate forgery.
#pragma once
#include <filesystem>
#include <string>
#include <string_view>

namespace setup {

std::string DigestOfBytes(std::string_view bytes);
// Empty when the file cannot be read.
std::string DigestOfFile(const std::filesystem::path& file);

}  // namespace setup
