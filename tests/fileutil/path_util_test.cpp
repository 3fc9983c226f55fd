// IsDirectory and CreateAllDirectories.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "fileutil/PathUtil.h"
#include "temp_dir.h"

namespace {

// Backslash, slash and mixed separators, one with a trailing separator, must each create every
// missing level. A second call on an existing path returns 0.
TEST(PathUtil, CreatesMissingLevelsParentFirst) {
  TempDir dir;
  for (const char* tail : {"\\a\\b\\c", "/d/e/f", "\\g/h\\i\\"}) {
    const std::string path = dir.Root().string() + tail;
    EXPECT_FALSE(IsDirectory(path.c_str()));
    EXPECT_EQ(CreateAllDirectories(path.c_str()), 0) << tail;
    EXPECT_TRUE(IsDirectory(path.c_str())) << tail;
    EXPECT_EQ(CreateAllDirectories(path.c_str()), 0) << tail;  // exists already
  }
  // Confirms that the backslash-separated tail became three real nested levels.
  EXPECT_TRUE(std::filesystem::is_directory(dir.Root() / "a" / "b" / "c"));
}

// Anything already existing at the path counts as success, even a plain file, but creating below
// that file fails with -1. Empty and null paths give -1, and IsDirectory(nullptr) is false.
TEST(PathUtil, FailuresEndWithMinusOne) {
  TempDir dir;
  const std::string file = dir.Write("plain.txt", "x");
  EXPECT_FALSE(IsDirectory(file.c_str()));
  EXPECT_EQ(CreateAllDirectories(file.c_str()), 0);  // something exists there
  EXPECT_EQ(CreateAllDirectories((file + "\\sub\\deeper").c_str()), -1);
  // No separator left: one creation attempt, no endless descent.
  EXPECT_EQ(CreateAllDirectories(""), -1);
  EXPECT_EQ(CreateAllDirectories(nullptr), -1);
  EXPECT_FALSE(IsDirectory(nullptr));
}

}  // namespace
