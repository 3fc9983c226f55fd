/*
 * Tests RegisterDriver and UnregisterDriver on the text of an INI-style file. Registering adds a
 * TDRVn line that names the driver file and its description to the named section, using the lowest
 * free number. Unregistering deletes that same line. Each call returns the new text together with
 * an outcome (or removed flag) and the key involved, so the two steps can be chained and compared
 * against the original. The section is matched ignoring case and spaces inside the brackets, and a
 * file without the section comes back unchanged from both calls.
 */
#include <gtest/gtest.h>

#include <string>

#include "setup/ToolsIni.h"

namespace {

using setup::Registered;

// The expected texts build each new line as the key followed by kEntry: "=", the file, a space,
// and the description quoted inside parentheses.
constexpr const char kFile[] = "BIN\\Morvid.dll";
constexpr const char kDescription[] = "Morvid TK ICE Driver";
const std::string kEntry = "=BIN\\Morvid.dll (\"Morvid TK ICE Driver\")";

// Holds one file before registration, the expected outcome and text after it, and the TDRV key the
// new entry should take; unregistering must report that same key.
struct Case {
  const char* name;
  std::string before;
  Registered outcome;
  std::string after;  // the expected file after registration
  std::string key;
};

// Each file is registered, then unregistered: the result of the second step
// must be the original file byte for byte.
TEST(ToolsIni, RegistersAtTheFirstFreeNumberAndRemovesWithoutATrace) {
  // The cases pin where the entry goes: after the section's last TDRV line (ahead of RTOS0 or a
  // comment), or after its last non-blank line when it has none, using the file's own line end.
  // When the file ends without a line end, one is put before the entry and none after it.
  const Case cases[] = {
      {"CRLF, two drivers",
       "[UV2]\r\nORGANIZATION=\"x\"\r\n[C51]\r\nPATH=\"C:\\Keil_v5\\C51\\\"\r\nTDRV0=BIN\\MON51.DLL (\"Monitor\")\r\n"
       "TDRV1=BIN\\ISD51.DLL (\"ISD\")\r\nRTOS0=RTX51.DLL (\"RTX\")\r\n\r\n[ARM]\r\nTDRV0=BIN\\X.DLL (\"x\")\r\n",
       Registered::kAdded,
       "[UV2]\r\nORGANIZATION=\"x\"\r\n[C51]\r\nPATH=\"C:\\Keil_v5\\C51\\\"\r\nTDRV0=BIN\\MON51.DLL (\"Monitor\")\r\n"
       "TDRV1=BIN\\ISD51.DLL (\"ISD\")\r\nTDRV2" + kEntry + "\r\nRTOS0=RTX51.DLL (\"RTX\")\r\n\r\n[ARM]\r\nTDRV0=BIN\\X.DLL (\"x\")\r\n",
       "TDRV2"},
      {"LF, a gap in the numbers",
       "[C51]\nTDRV0=BIN\\A.DLL (\"a\")\nTDRV2=BIN\\B.DLL (\"b\")\n; comment\n",
       Registered::kAdded,
       "[C51]\nTDRV0=BIN\\A.DLL (\"a\")\nTDRV2=BIN\\B.DLL (\"b\")\nTDRV1" + kEntry + "\n; comment\n",
       "TDRV1"},
      {"no line end at the end of the file",
       "[C51]\r\nTDRV0=BIN\\A.DLL (\"a\")",
       Registered::kAdded,
       "[C51]\r\nTDRV0=BIN\\A.DLL (\"a\")\r\nTDRV1" + kEntry,
       "TDRV1"},
      {"only a header, no line end",
       "[UV2]\nX=1\n[C51]",
       Registered::kAdded,
       "[UV2]\nX=1\n[C51]\nTDRV0" + kEntry,
       "TDRV0"},
      {"section without drivers, blank line before the next section",
       "[c51]\r\nPATH=\"C:\\K\\\"\r\n\r\n[UV2]\r\nTDRV0=BIN\\Y.DLL\r\n",
       Registered::kAdded,
       "[c51]\r\nPATH=\"C:\\K\\\"\r\nTDRV0" + kEntry + "\r\n\r\n[UV2]\r\nTDRV0=BIN\\Y.DLL\r\n",
       "TDRV0"},
      {"section name spaced and in other case, keys in lower case",
       "[ C51 ]\r\ntdrv0 = BIN\\A.DLL (\"a\")\r\n",
       Registered::kAdded,
       "[ C51 ]\r\ntdrv0 = BIN\\A.DLL (\"a\")\r\nTDRV1" + kEntry + "\r\n",
       "TDRV1"},
      {"a TDRV key of another section does not count",
       "[A51]\nTDRV0=BIN\\A.DLL\n[C51]\nTDRV1=BIN\\B.DLL\n",
       Registered::kAdded,
       "[A51]\nTDRV0=BIN\\A.DLL\n[C51]\nTDRV1=BIN\\B.DLL\nTDRV0" + kEntry + "\n",
       "TDRV0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto registration = setup::RegisterDriver(c.before, "C51", kFile, kDescription);
    EXPECT_EQ(registration.outcome, c.outcome);
    EXPECT_EQ(registration.text, c.after);
    EXPECT_EQ(registration.key, c.key);
    // Unregistering works on the registered text and must find the same key, so the number chosen
    // on the way in is the one found on the way out.
    const auto removal = setup::UnregisterDriver(registration.text, "C51", kFile);
    EXPECT_TRUE(removal.removed);
    EXPECT_EQ(removal.key, c.key);
    EXPECT_EQ(removal.text, c.before);
  }
}

// A line counts as present when its path matches the file ignoring case, whatever its description
// says; the text is then returned as given and the existing key reported.
TEST(ToolsIni, AnEntryNamingTheDriverCountsInAnyCase) {
  const std::string files[] = {
      "[C51]\r\nTDRV0=BIN\\A.DLL\r\nTDRV4" + kEntry + "\r\n",
      "[C51]\r\nTDRV3=bin\\morvid.DLL (\"older description\")\r\n",
  };
  const char* keys[] = {"TDRV4", "TDRV3"};
  for (size_t i = 0; i < std::size(files); ++i) {
    const auto registration = setup::RegisterDriver(files[i], "C51", kFile, kDescription);
    EXPECT_EQ(registration.outcome, Registered::kAlreadyThere) << files[i];
    EXPECT_EQ(registration.text, files[i]);
    EXPECT_EQ(registration.key, keys[i]);
  }
}

// Neither [C51X], a commented-out header nor a key named C51 counts as the section, and an empty
// file has none; both calls hand the text back untouched.
TEST(ToolsIni, AFileWithoutTheSectionIsLeftAlone) {
  const std::string files[] = {
      "",
      "[UV2]\r\nTDRV0=BIN\\A.DLL\r\n",
      "[C51X]\nTDRV0=BIN\\A.DLL\n",
      "; [C51]\nX=1\n",
      "C51=1\n",
  };
  for (const std::string& file : files) {
    const auto registration = setup::RegisterDriver(file, "C51", kFile, kDescription);
    EXPECT_EQ(registration.outcome, Registered::kNoSection) << file;
    EXPECT_EQ(registration.text, file);
    const auto removal = setup::UnregisterDriver(file, "C51", kFile);
    EXPECT_FALSE(removal.removed) << file;
    EXPECT_EQ(removal.text, file);
  }
}

// Only the exact path matches: MorvidX.dll in the same section is kept, and only the TDRV1 line
// with its own line end is taken out.
TEST(ToolsIni, RemovalTouchesOnlyTheSectionsEntryForTheDriver) {
  // Another section's entry of the same file and an entry of another driver stay.
  const std::string file = "[ARM]\nTDRV0=BIN\\Morvid.dll\n[C51]\nTDRV0=BIN\\MorvidX.dll\nTDRV1" + kEntry + "\nX=1\n";
  const auto removal = setup::UnregisterDriver(file, "C51", kFile);
  EXPECT_TRUE(removal.removed);
  EXPECT_EQ(removal.text, "[ARM]\nTDRV0=BIN\\Morvid.dll\n[C51]\nTDRV0=BIN\\MorvidX.dll\nX=1\n");
}

}  // namespace
