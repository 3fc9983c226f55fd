#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "morvid/platform/library_version.h"
#include "morvid/version.h"

namespace {

TEST(LibraryFileVersion, TheBuiltDriverCarriesTheProjectVersion) {
  EXPECT_EQ(morvid::platform::LibraryFileVersion(MORVID_LIBRARY_PATH), MORVID_VERSION);
}

// Files that are no versioned library give an empty text, never a guess.
TEST(LibraryFileVersion, FilesWithoutVersionGiveEmptyText) {
  const std::string text = testing::TempDir() + "not-a-library.dll";
  std::ofstream(text) << "MZ but nothing more\n";
  struct Case {
    const char* what;
    std::string path;
  };
  const Case cases[] = {
      {"missing file", testing::TempDir() + "absent\\Morvid.dll"},
      {"text file", text},
      // This test program is linked without a VERSIONINFO resource.
      {"program without a version resource", testing::internal::GetArgvs()[0]},
      {"empty path", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(morvid::platform::LibraryFileVersion(c.path), "") << c.what;
  }
  std::remove(text.c_str());
}

}  // namespace
