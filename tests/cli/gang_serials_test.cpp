// Which ICEs --all gives a worker: serial numbers become file and folder
// names and select the worker's ICE.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "flash/GangSerials.h"

namespace morvid::cli {
namespace {

TEST(CliGangSerials, OnlyPlainNamesGetAWorker) {
  struct Case {
    std::string serial;
    const char* problem;  // part of the refusal, or "" when taken
  };
  const Case cases[] = {
      {"SIMICE0000000001", ""},
      {"A0B1C2D3E4F50617", ""},
      {"ice_1.rev-2", ""},
      {"_x", ""},
      {"CONSOLE", ""},
      {"COM10", ""},
      {"", "no serial number"},
      {".", "starts with '.'"},
      {"..", "starts with '.'"},
      {".hidden", "starts with '.'"},
      {"-all", "starts with '-'"},
      {"../escape", "characters other than"},
      {"a/b", "characters other than"},
      {"a\\b", "characters other than"},
      {"C:x", "characters other than"},
      {"two words", "characters other than"},
      {"line\nbreak", "characters other than"},
      {std::string("nul\0x", 5), "characters other than"},
      {"\xc3\xa9t\xc3\xa9", "characters other than"},
      {std::string(129, 'A'), "longer than 128"},
      {"con", "reserves"},
      {"NUL.txt", "reserves"},
      {"Com1", "reserves"},
      {"LPT9.x", "reserves"},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> refusals = RefusedSerials({c.serial});
    ASSERT_EQ(refusals.size(), 1u);
    if (c.problem[0] == '\0') {
      EXPECT_EQ(refusals[0], "") << PrintableSerial(c.serial);
    } else {
      EXPECT_NE(refusals[0].find(c.problem), std::string::npos) << PrintableSerial(c.serial) << ": " << refusals[0];
    }
  }
  EXPECT_EQ(RefusedSerials({std::string(128, 'A')})[0], "");
}

// Every ICE of a group with one serial is refused, letter case ignored,
// whatever the order; the others keep their workers.
TEST(CliGangSerials, SharedSerialsAreAllRefused) {
  const std::vector<std::string> refusals = RefusedSerials({"ICE1", "ICE2", "ice1", "ICE3", "ICE2", ""});
  ASSERT_EQ(refusals.size(), 6u);
  for (std::size_t i : {0u, 1u, 2u, 4u}) {
    EXPECT_NE(refusals[i].find("same serial number"), std::string::npos) << i << ": " << refusals[i];
  }
  EXPECT_EQ(refusals[3], "");
  EXPECT_NE(refusals[5].find("no serial number"), std::string::npos);
}

TEST(CliGangSerials, PrintableFormShowsEveryByte) {
  EXPECT_EQ(PrintableSerial(""), "(empty)");
  EXPECT_EQ(PrintableSerial("SIMICE0000000001"), "SIMICE0000000001");
  EXPECT_EQ(PrintableSerial("a\nb\x1b[2J\\\xff"), "a\\x0ab\\x1b[2J\\x5c\\xff");
}

}  // namespace
}  // namespace morvid::cli
