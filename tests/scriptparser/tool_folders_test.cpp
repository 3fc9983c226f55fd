// Where the driver finds its tool configuration and writes its logs: the
// host's own folder, an explicitly named folder, an installed folder, and the
// user's state folder when the host's folder is not the tool's own.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "morvid/platform/system.h"
#include "scriptparser/ConfigAccess.h"
#include "scriptparser/ScriptAction.h"
#include "scriptparser/ToolFolders.h"

namespace {

namespace fs = std::filesystem;

// Restores an environment variable when the test ends.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    const char* old = morvid::platform::GetEnv(name);
    had_ = old != nullptr;
    if (had_) old_ = old;
    morvid::platform::SetEnv(name, value.c_str());
  }
  ~ScopedEnv() { morvid::platform::SetEnv(name_, had_ ? old_.c_str() : ""); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  bool had_ = false;
  std::string old_;
};

class ToolFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    root_ = fs::path(::testing::TempDir()) / (std::string("tool_folders_") + info->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "host");
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  std::string At(const std::string& name) const { return (root_ / name).string(); }
  void MakeFolder(const std::string& name) { fs::create_directories(root_ / name); }
  void WriteText(const std::string& name, const std::string& text) {
    std::ofstream out(root_ / name, std::ios::binary | std::ios::trunc);
    out << text;
  }

  fs::path root_;
  ScopedEnv noNamedFolder_{kToolConfigFolderVariable, ""};
};

TEST_F(ToolFolders, TheConfigurationFolderIsNamedBesideTheHostThenInstalled) {
  const std::string host = At("host");
  const std::string beside = host + "\\conf";
  const std::string installed = At("etc/morvid");

  // Nothing anywhere: the folder beside the host, whose absence the loader reports.
  EXPECT_EQ(ToolConfigFolder(host, installed), beside);
  EXPECT_EQ(ToolConfigFolder(host, ""), beside);

  MakeFolder("etc/morvid");
  EXPECT_EQ(ToolConfigFolder(host, installed), installed);

  MakeFolder("host/conf");
  EXPECT_EQ(ToolConfigFolder(host, installed), beside) << "the host's own conf comes before the installed one";

  {
    ScopedEnv named(kToolConfigFolderVariable, At("elsewhere") + "/");
    EXPECT_EQ(ToolConfigFolder(host, installed), At("elsewhere"))
        << "an explicitly named folder wins, even one that does not exist";
  }
  EXPECT_EQ(ToolConfigFolder(host, installed), beside);
}

TEST(ToolFolderPaths, ScriptFilesUnderTheHostsConfMoveToTheFolderInUse) {
  struct Case {
    const char* path;
    const char* configFolder;
    const char* expected;
  } cases[] = {
      {"/usr/bin\\conf\\ZuvoIce.bin", "/etc/morvid", "/etc/morvid\\ZuvoIce.bin"},
      {"/usr/bin\\conf/sub/fw.bin", "/etc/morvid", "/etc/morvid/sub/fw.bin"},
      {"/usr/bin\\conf\\ZuvoIce.bin", "/usr/bin\\conf", "/usr/bin\\conf\\ZuvoIce.bin"},
      {"/usr/bin\\Code\\fw.bin", "/etc/morvid", "/usr/bin\\Code\\fw.bin"},
      {"/usr/bin\\configs\\fw.bin", "/etc/morvid", "/usr/bin\\configs\\fw.bin"},
      {"/usr/bin\\conf", "/etc/morvid", "/usr/bin\\conf"},
      {"D:\\fw\\conf\\x.bin", "/etc/morvid", "D:\\fw\\conf\\x.bin"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RelocateIntoConfigFolder(c.path, "/usr/bin", c.configFolder), c.expected) << c.path;
  }
}

TEST_F(ToolFolders, TheLogStaysBesideAHostThatOwnsItsFolderElseGoesToTheUsersStateFolder) {
  ScopedEnv state("XDG_STATE_HOME", At("state"));
  ScopedEnv localState("LOCALAPPDATA", At("state"));
  const std::string stateLog = morvid::platform::UserStateFolder() + "\\log";
  ASSERT_EQ(stateLog.compare(0, At("state").size(), At("state")), 0) << stateLog;

  // A shared program folder (no conf, no log of ours): never a "log" beside it.
  EXPECT_EQ(WritableLogFolder(At("host")), stateLog);
  EXPECT_FALSE(fs::exists(root_ / "host" / "log"));

  // The tool's own installation: the log is created beside the host.
  MakeFolder("host/conf");
  EXPECT_EQ(WritableLogFolder(At("host")), At("host") + "\\log");
  EXPECT_TRUE(fs::is_directory(root_ / "host" / "log"));
  EXPECT_TRUE(fs::is_empty(root_ / "host" / "log")) << "the write probe is removed";

  // An existing log folder is used even where no conf lies beside it.
  MakeFolder("other/log");
  EXPECT_EQ(WritableLogFolder(At("other")), At("other") + "\\log");

  // Something that is not a folder stands where the log would go.
  MakeFolder("blocked/conf");
  WriteText("blocked/log", "x");
  EXPECT_EQ(WritableLogFolder(At("blocked")), stateLog);
}

TEST_F(ToolFolders, ABootScriptInANamedFolderFindsItsFirmwareThere) {
  MakeFolder("named");
  WriteText("named/Zuvo.conf",
            "[Step 1]\nActionType = 1\nCodeFile = .\\conf\\ZuvoIce.bin\n"
            "[Step 2]\nActionType = 1\nCodeFile = ..\\outside.bin\n");
  ScopedEnv named(kToolConfigFolderVariable, At("named"));
  ScriptActionList actions;
  int cpuKind = 0;
  ASSERT_EQ(ParseBootScript((At("named") + "/Zuvo.conf").c_str(), &cpuKind, actions), 1);
  ASSERT_EQ(actions.GetSize(), 2u);
  EXPECT_EQ(std::string(actions.GetAt(0)->codeFile.c_str()), At("named") + "\\ZuvoIce.bin");
  EXPECT_EQ(std::string(actions.GetAt(1)->codeFile.c_str()).find(At("named")), std::string::npos)
      << "a path outside the host's conf is not moved";
}

}  // namespace
