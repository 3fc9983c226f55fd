// Reading a HEX file's whole text in large blocks.
#include "HexFileText.h"

#include <cstdio>
#include <memory>

#include "morvid/platform/filesystem.h"
#include "morvid/platform/system.h"

namespace hexloader {
namespace {

// HEX files are read in blocks of this size rather than character by character.
constexpr std::size_t kReadBlockSize = 64 * 1024;

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// The whole content of an open file; false on a read error.
bool ReadAll(std::FILE* file, std::string& text) {
  std::size_t used = 0;
  for (;;) {
    text.resize(used + kReadBlockSize);
    const std::size_t got = std::fread(text.data() + used, 1, kReadBlockSize, file);
    used += got;
    if (got < kReadBlockSize) break;
  }
  text.resize(used);
  return std::ferror(file) == 0;
}

}  // namespace

bool ReadHexText(const char* path, std::string& text, uint32_t& osError) {
  FileHandle file(morvid::platform::OpenFile(path, "rb"));
  if (!file || !ReadAll(file.get(), text)) {
    osError = morvid::platform::LastSystemError();
    return false;
  }
  return true;
}

}  // namespace hexloader
