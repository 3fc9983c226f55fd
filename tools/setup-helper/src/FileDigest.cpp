/*
 * A digest is the byte count in decimal, a dash and the FNV-1a hash as 16 hex digits. An
 * unreadable file gives the empty text, which matches no digest.
 */
#include "setup/FileDigest.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace setup {

std::string DigestOfBytes(std::string_view bytes) {
  uint64_t hash = 0xcbf29ce484222325ull;
  for (unsigned char byte : bytes) {
    hash ^= byte;
    hash *= 0x100000001b3ull;
  }
  char text[48];
  std::snprintf(text, sizeof text, "%zu-%016llx", bytes.size(), static_cast<unsigned long long>(hash));
  return text;
}

std::string DigestOfFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return {};
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) return {};
  return DigestOfBytes(bytes);
}

}  // namespace setup
