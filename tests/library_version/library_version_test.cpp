// The driver library's file carries the project version, readable without
// loading the library; files that carry no version give none.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "morvid/platform/library_version.h"

namespace {

namespace fs = std::filesystem;
using morvid::platform::LibraryFileVersion;

TEST(LibraryFileVersion, TheBuiltLibraryCarriesTheProjectVersion) {
  EXPECT_EQ(LibraryFileVersion(MORVID_LIBRARY_PATH), MORVID_EXPECTED_VERSION);
}

TEST(LibraryFileVersion, FilesWithoutAVersionGiveNone) {
  // A random suffix keeps folders of runs going on at the same time apart.
  const fs::path folder = fs::temp_directory_path() / ("library_version_none_" + std::to_string(std::random_device{}()));
  fs::create_directories(folder);
  struct Case {
    const char* name;
    std::string bytes;
  };
  // Neither an empty file nor plain text long enough to fill a header may yield a version.
  const Case cases[] = {
      {"empty.so", ""},
      {"text.so", "not a library, only text that is long enough to fill any header a reader might expect here"},
  };
  for (const Case& c : cases) {
    std::ofstream(folder / c.name, std::ios::binary) << c.bytes;
    EXPECT_EQ(LibraryFileVersion((folder / c.name).string()), "") << c.name;
  }
  // A path that was never created must also give an empty text rather than an error.
  EXPECT_EQ(LibraryFileVersion((folder / "missing.so").string()), "");
  fs::remove_all(folder);
}

}  // namespace
