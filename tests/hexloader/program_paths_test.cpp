// Which paths count as HEX files, and where their BIN file goes.
#include <gtest/gtest.h>

#include "hexloader/HexLoader.h"

namespace {

struct PathCase {
  const char* path;
  bool isHex;
  const char* binPath;
};

// The extension test is case-insensitive and looks only at the final path component. `BinPathFor`
// replaces that component's extension (".hexa" included) with ".bin", or appends ".bin" when there
// is none. An empty path therefore gives ".bin".
TEST(ProgramPaths, HexExtensionAndBinPath) {
  const PathCase cases[] = {
      {"C:\\Projects\\app\\Objects\\app.hex", true, "C:\\Projects\\app\\Objects\\app.bin"},
      {"project.HEX", true, "project.bin"},
      {"/home/dev/blink.Hex", true, "/home/dev/blink.bin"},
      {"project.bin", false, "project.bin"},
      {"archive.v2.hex", true, "archive.v2.bin"},
      {"C:\\folder.hex\\program", false, "C:\\folder.hex\\program.bin"},
      {"out/folder.hex/program", false, "out/folder.hex/program.bin"},
      {"C:app.hex", true, "C:app.bin"},
      {"program.hexa", false, "program.bin"},
      {"hex", false, "hex.bin"},
      {"", false, ".bin"},
  };
  for (const PathCase& c : cases) {
    EXPECT_EQ(hexloader::HasHexExtension(c.path), c.isHex) << c.path;
    EXPECT_EQ(hexloader::BinPathFor(c.path), c.binPath) << c.path;
  }
  // A null path counts as not a HEX file.
  EXPECT_FALSE(hexloader::HasHexExtension(nullptr));
}

}  // namespace
