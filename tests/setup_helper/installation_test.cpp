/*
 * Tests setup::Install and setup::Uninstall against a scratch IDE tree under the gtest temp
 * directory. Each test starts from a fresh payload (driver DLL, zuvo.ini, Zuvo.conf) and a
 * TOOLS.INI that already registers two C51 drivers. It compares whole-tree snapshots from Tree()
 * taken before and after. Install() and Uninstall() clear the shared report stream first, so each
 * report holds only that call's text. The cases cover repeat installs that change nothing, exact
 * removal, keeping files changed or created later, and refusal without a C51 toolchain or an
 * install record.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "setup/Installation.h"

namespace fs = std::filesystem;

namespace {

// CRLF text with TDRV0 and TDRV1 in [C51], so the new driver is expected as TDRV2. The [ARM]
// section's TDRV0 stays untouched and is not counted.
const std::string kToolsIni =
    "[UV2]\r\nORGANIZATION=\"Lab\"\r\n\r\n[C51]\r\nPATH=\"C:\\Keil_v5\\C51\\\"\r\n"
    "TDRV0=BIN\\MON51.DLL (\"Monitor\")\r\nTDRV1=BIN\\ISD51.DLL (\"ISD\")\r\n\r\n[ARM]\r\nTDRV0=BIN\\X.DLL\r\n";

// A binary read keeps the CRLF endings the comparisons rely on. A file that does not exist reads
// as empty.
std::string Read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Creates the parent folders first. The temporary stream is flushed and closed at the end of the
// statement.
void Write(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << bytes;
}

// A payload as the installer unpacks it and an IDE installation with other
// drivers registered.
class Installation : public testing::Test {
 protected:
  void SetUp() override {
    // Named after the current test so tests never share a folder, and removed first in case an
    // earlier run left it behind.
    root_ = fs::path(testing::TempDir()) / ("setup-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(root_);
    payload_ = root_ / "payload";
    ide_ = root_ / "Keil_v5";
    Payload("driver v1", "[Admin]\r\nPassword=\r\n", "boot v1\r\n");
    Write(ide_ / "TOOLS.INI", kToolsIni);
    Write(ide_ / "UV4" / "UV4.exe", "ide");
    // The empty C51/BIN folder is part of the before-snapshot, which uninstall must restore.
    fs::create_directories(ide_ / "C51" / "BIN");
  }
  void TearDown() override { fs::remove_all(root_); }

  // Overwrites the three payload files. A test calls it again to stand for a new release.
  void Payload(const std::string& dll, const std::string& ini, const std::string& script) {
    Write(payload_ / "Morvid.dll", dll);
    Write(payload_ / "conf" / "zuvo.ini", ini);
    Write(payload_ / "conf" / "Zuvo.conf", script);
  }
  setup::SetupStatus Install() {
    report_.str("");
    return setup::Install(payload_, ide_, report_);
  }
  setup::SetupStatus Uninstall() {
    report_.str("");
    return setup::Uninstall(ide_, report_);
  }
  // The IDE tree's files and their contents, TOOLS.INI included.
  std::string Tree() const {
    // Folders end in "/" and files show " = " and their full contents, with forward-slash paths
    // relative to the IDE root. Two snapshots are equal only when names and bytes match.
    std::string listing;
    for (const auto& entry : fs::recursive_directory_iterator(ide_)) {
      listing += entry.path().lexically_relative(ide_).generic_string();
      listing += entry.is_regular_file() ? " = " + Read(entry.path()) + "\n" : "/\n";
    }
    return listing;
  }

  fs::path root_, payload_, ide_;
  std::ostringstream report_;
};

// Checks file placement and the TDRV2 line inserted after the last C51 driver, before the blank
// line. A second install must change nothing. Uninstall must restore the first snapshot and report
// nothing as kept.
TEST_F(Installation, PutsFilesInPlaceRegistersOnceAndUninstallsByteForByte) {
  const std::string before = Tree();
  ASSERT_EQ(Install(), setup::kSetupDone) << report_.str();
  EXPECT_EQ(Read(ide_ / "C51" / "BIN" / "Morvid.dll"), "driver v1");
  EXPECT_EQ(Read(ide_ / "UV4" / "conf" / "zuvo.ini"), "[Admin]\r\nPassword=\r\n");
  EXPECT_EQ(Read(ide_ / "UV4" / "conf" / "Zuvo.conf"), "boot v1\r\n");
  const std::string registered = Read(ide_ / "TOOLS.INI");
  EXPECT_EQ(registered, "[UV2]\r\nORGANIZATION=\"Lab\"\r\n\r\n[C51]\r\nPATH=\"C:\\Keil_v5\\C51\\\"\r\n"
                        "TDRV0=BIN\\MON51.DLL (\"Monitor\")\r\nTDRV1=BIN\\ISD51.DLL (\"ISD\")\r\n"
                        "TDRV2=BIN\\Morvid.dll (\"Morvid TK ICE Driver\")\r\n\r\n[ARM]\r\nTDRV0=BIN\\X.DLL\r\n");

  const std::string installed = Tree();
  ASSERT_EQ(Install(), setup::kSetupDone) << report_.str();
  EXPECT_EQ(Tree(), installed) << "a second installation changes nothing";
  // The second run reports the existing registration by its key.
  EXPECT_NE(report_.str().find("already registered as TDRV2"), std::string::npos) << report_.str();

  ASSERT_EQ(Uninstall(), setup::kSetupDone) << report_.str();
  EXPECT_EQ(Tree(), before) << report_.str();
  EXPECT_EQ(report_.str().find("kept"), std::string::npos) << report_.str();
}

// Files edited or added after installation survive both a reinstall and an uninstall, and the
// report names each with its reason.
TEST_F(Installation, WhatWasChangedOrCreatedSinceStaysAndIsListed) {
  ASSERT_EQ(Install(), setup::kSetupDone) << report_.str();
  const std::string administrator = "[Admin]\r\nPassword=5f4dcc3b\r\n";
  Write(ide_ / "UV4" / "conf" / "zuvo.ini", administrator);
  Write(ide_ / "UV4" / "conf" / "extra.ini", "mine");
  Write(ide_ / "UV4" / "log" / "Zuvo_RWCmpErrLog.bin", "dump");
  Write(ide_ / "C51" / "INC" / "TKC7300" / "TK7325.h", "header");

  // A new release: the changed zuvo.ini stays, the unchanged files are replaced.
  Payload("driver v2", "[Admin]\r\nPassword=\r\nNew=1\r\n", "boot v2\r\n");
  ASSERT_EQ(Install(), setup::kSetupDone) << report_.str();
  EXPECT_EQ(Read(ide_ / "UV4" / "conf" / "zuvo.ini"), administrator);
  EXPECT_EQ(Read(ide_ / "UV4" / "conf" / "Zuvo.conf"), "boot v2\r\n");
  EXPECT_EQ(Read(ide_ / "C51" / "BIN" / "Morvid.dll"), "driver v2");
  // Report paths use backslashes, whatever the host's separator.
  EXPECT_NE(report_.str().find("kept UV4\\conf\\zuvo.ini"), std::string::npos) << report_.str();

  ASSERT_EQ(Uninstall(), setup::kSetupDone) << report_.str();
  EXPECT_EQ(Read(ide_ / "TOOLS.INI"), kToolsIni);
  EXPECT_FALSE(fs::exists(ide_ / "C51" / "BIN" / "Morvid.dll"));
  EXPECT_FALSE(fs::exists(ide_ / "UV4" / "conf" / "Zuvo.conf"));
  EXPECT_EQ(Read(ide_ / "UV4" / "conf" / "zuvo.ini"), administrator);
  EXPECT_EQ(Read(ide_ / "UV4" / "conf" / "extra.ini"), "mine");
  EXPECT_TRUE(fs::exists(ide_ / "UV4" / "log" / "Zuvo_RWCmpErrLog.bin"));
  EXPECT_TRUE(fs::exists(ide_ / "C51" / "INC" / "TKC7300" / "TK7325.h"));
  const std::string report = report_.str();
  // Each kept item is listed with its reason: a file that changed, a file that was created, or a
  // folder that was written into.
  for (const char* listed : {"UV4\\conf\\zuvo.ini (changed", "UV4\\conf\\extra.ini (created", "UV4\\log (written",
                             "C51\\INC\\TKC7300 (written"}) {
    EXPECT_NE(report.find(listed), std::string::npos) << listed << "\n" << report;
  }
}

// A zuvo.ini present before the first install is neither replaced on install nor removed on
// uninstall.
TEST_F(Installation, AConfigurationCopiedInByHandBeforeIsNotOverwritten) {
  Write(ide_ / "UV4" / "conf" / "zuvo.ini", "by hand");
  ASSERT_EQ(Install(), setup::kSetupDone) << report_.str();
  EXPECT_EQ(Read(ide_ / "UV4" / "conf" / "zuvo.ini"), "by hand");
  ASSERT_EQ(Uninstall(), setup::kSetupDone) << report_.str();
  EXPECT_EQ(Read(ide_ / "UV4" / "conf" / "zuvo.ini"), "by hand");
}

// When the installed DLL has been replaced, uninstall keeps the file and its TOOLS.INI entry and
// reports the DLL as changed.
TEST_F(Installation, AReplacedDriverKeepsItsEntry) {
  ASSERT_EQ(Install(), setup::kSetupDone) << report_.str();
  const std::string registered = Read(ide_ / "TOOLS.INI");
  Write(ide_ / "C51" / "BIN" / "Morvid.dll", "own build");
  ASSERT_EQ(Uninstall(), setup::kSetupDone) << report_.str();
  EXPECT_EQ(Read(ide_ / "C51" / "BIN" / "Morvid.dll"), "own build");
  EXPECT_EQ(Read(ide_ / "TOOLS.INI"), registered);
  EXPECT_NE(report_.str().find("C51\\BIN\\Morvid.dll (changed"), std::string::npos) << report_.str();
}

TEST_F(Installation, AFolderWithoutTheToolchainIsRefusedUntouched) {
  struct Case {
    const char* name;
    const char* toolsIni;  // null: no TOOLS.INI at all
    const char* reason;
  };
  const Case cases[] = {
      {"no [C51] section", "[UV2]\r\nORGANIZATION=\"Lab\"\r\n[ARM]\r\nTDRV0=BIN\\X.DLL\r\n", "has no [C51] section"},
      {"no TOOLS.INI", nullptr, "has no TOOLS.INI"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from its own TOOLS.INI state. remove does nothing when the file is absent.
    fs::remove(ide_ / "TOOLS.INI");
    if (c.toolsIni != nullptr) Write(ide_ / "TOOLS.INI", c.toolsIni);
    const std::string before = Tree();
    EXPECT_EQ(Install(), setup::kSetupRefused);
    EXPECT_NE(report_.str().find(c.reason), std::string::npos) << report_.str();
    EXPECT_NE(report_.str().find("Nothing was installed"), std::string::npos) << report_.str();
    // A refusal leaves the tree exactly as it was.
    EXPECT_EQ(Tree(), before);
  }
}

// With no earlier install there is no record, so uninstall refuses and touches nothing.
TEST_F(Installation, UninstallingWithoutARecordChangesNothing) {
  const std::string before = Tree();
  EXPECT_EQ(Uninstall(), setup::kSetupRefused);
  EXPECT_EQ(Tree(), before);
}

}  // namespace
