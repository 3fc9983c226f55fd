// Resolution of file names in boot-script steps.
#include <gtest/gtest.h>

#include <string>

#include "scriptparser/AppDirectory.h"
#include "scriptparser/ScriptPath.h"

namespace {

// Tabulates how ResolveScriptPath joins a boot-script step's file name with the app directory, and
// how ExecutableDirectory cuts an executable's path. Each PathCase row is one parameter of
// ScriptPathTable, and the Resolves test compares the result with the expected string. A bare name
// goes under the directory's Code folder. A value starting with . or .. is resolved against the
// directory, with .. never climbing above the root of the joined path. Other values are returned
// as they are.
struct PathCase {
  const char* value;
  const char* appDirectory;
  const char* expected;
};
// Without this, gtest would print a failing parameter as raw struct bytes; this shows only the
// value.
void PrintTo(const PathCase& c, std::ostream* os) { *os << c.value; }

class ScriptPathTable : public ::testing::TestWithParam<PathCase> {};

// The message names both the value and the directory, since PrintTo shows only the value.
TEST_P(ScriptPathTable, Resolves) {
  EXPECT_EQ(ResolveScriptPath(GetParam().value, GetParam().appDirectory), GetParam().expected)
      << GetParam().value << " in " << GetParam().appDirectory;
}

// A bare name gets a backslash and Code appended to the directory whatever separators the
// directory uses, as the /opt/app row shows. Only values that start with . or .. are normalised,
// so img\..\fw.bin and an absolute D: path come back unchanged. Extra .. steps stop at the drive
// root, names such as .git or ..foo are kept as ordinary names, and an empty directory leaves a
// leading backslash.
INSTANTIATE_TEST_SUITE_P(
    ScriptPath, ScriptPathTable,
    ::testing::Values(PathCase{"", "C:\\Tools\\App", ""},
                      PathCase{"fw.bin", "C:\\Tools\\App", "C:\\Tools\\App\\Code\\fw.bin"},
                      PathCase{"fw.bin", "/opt/app", "/opt/app\\Code\\fw.bin"},
                      PathCase{"..\\img\\fw.bin", "C:\\Tools\\App", "C:\\Tools\\img\\fw.bin"},
                      PathCase{"../img/fw.bin", "/opt/tools/app", "/opt/tools/img/fw.bin"},
                      PathCase{".\\img\\.\\fw.bin", "C:\\Tools\\App", "C:\\Tools\\App\\img\\fw.bin"},
                      PathCase{"..\\..\\fw.bin", "C:\\Tools\\App\\", "C:\\fw.bin"},
                      PathCase{"..\\..\\..\\..\\fw.bin", "C:\\Tools\\App", "C:\\fw.bin"},
                      PathCase{".\\a\\..\\b\\fw.bin", "C:\\T", "C:\\T\\b\\fw.bin"},
                      PathCase{".\\.git\\fw.bin", "C:\\T", "C:\\T\\.git\\fw.bin"},
                      PathCase{"..\\..foo\\fw.bin", "C:\\T\\A", "C:\\T\\..foo\\fw.bin"},
                      PathCase{"D:\\img\\fw.bin", "C:\\Tools\\App", "D:\\img\\fw.bin"},
                      PathCase{"img\\..\\fw.bin", "C:\\Tools\\App", "img\\..\\fw.bin"},
                      PathCase{".\\D:\\x\\..\\fw.bin", "C:\\Tools", ".\\D:\\fw.bin"},
                      PathCase{"..\\fw.bin", "", "\\fw.bin"}));

// ".." never climbs above the root of the joined path: a share
// (\\server\share, with either separator, device paths included), a drive or "/".
INSTANTIATE_TEST_SUITE_P(
    DotDotStopsAtTheRoot, ScriptPathTable,
    ::testing::Values(PathCase{"..\\fw.bin", "\\\\srv\\share\\App", "\\\\srv\\share\\fw.bin"},
                      PathCase{"..\\..\\fw.bin", "\\\\srv\\share\\App", "\\\\srv\\share\\fw.bin"},
                      PathCase{"..\\..\\..\\..\\fw.bin", "\\\\srv\\share\\App", "\\\\srv\\share\\fw.bin"},
                      PathCase{"..\\fw.bin", "\\\\srv\\share", "\\\\srv\\share\\fw.bin"},
                      PathCase{"..\\fw.bin", "\\\\srv\\share\\", "\\\\srv\\share\\fw.bin"},
                      PathCase{".\\a\\..\\..\\..\\fw.bin", "\\\\srv\\share", "\\\\srv\\share\\fw.bin"},
                      PathCase{"../../../fw.bin", "//srv/share/App", "//srv/share/fw.bin"},
                      PathCase{"..\\..\\fw.bin", "\\\\srv", "\\\\srv\\fw.bin"},
                      PathCase{"..\\..\\x\\..\\fw.bin", "\\\\srv\\..", "\\\\srv\\fw.bin"},
                      PathCase{"..\\..\\fw.bin", "\\\\?\\C:\\T", "\\\\?\\C:\\fw.bin"},
                      PathCase{".\\fw.bin", "\\\\.\\pipe", "\\\\.\\pipe\\fw.bin"},
                      PathCase{"..\\..\\fw.bin", "C:\\", "C:\\fw.bin"},
                      PathCase{"../../../fw.bin", "/opt/app", "/fw.bin"},
                      PathCase{"../../fw.bin", "/", "/fw.bin"}));

// ExecutableDirectory cuts before whichever separator, backslash or slash, comes last. A path with
// no separator, or an empty one, comes back whole.
TEST(ConfigAccess, AppDirectoryCutsAtTheLastSeparatorOfEitherKind) {
  struct Case {
    const char* executable;
    const char* directory;
  };
  const Case cases[] = {{"C:\\Keil\\UV4\\UV4.exe", "C:\\Keil\\UV4"},
                        {"/usr/bin/morvid", "/usr/bin"},
                        {"C:\\Keil/UV4/UV4.exe", "C:\\Keil/UV4"},
                        {"/home/u/a\\b/bin/tool", "/home/u/a\\b/bin"},
                        {"C:\\Keil\\.\\UV4.exe", "C:\\Keil\\"},
                        {"UV4.exe", "UV4.exe"},
                        {"", ""}};
  for (const Case& c : cases) EXPECT_EQ(ExecutableDirectory(c.executable), c.directory) << c.executable;
}

}  // namespace
