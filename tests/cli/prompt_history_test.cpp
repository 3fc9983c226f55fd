// The debug prompt's history file: what is kept, the bound, where it lives.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "prompt/PromptHistory.h"
#include "morvid/platform/system.h"

namespace morvid::cli {
namespace {

namespace fs = std::filesystem;

class CliPromptHistory : public ::testing::Test {
 protected:
  // Each test gets a folder named by test and a steady-clock count; it is not created, so
  // PromptHistory has to make missing folders on its own.
  CliPromptHistory() {
    folder = fs::temp_directory_path() /
             ("morvid-history-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
              std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    fs::remove_all(folder);
  }
  // The error_code overload keeps the destructor from throwing if removal fails.
  ~CliPromptHistory() override {
    std::error_code error;
    fs::remove_all(folder, error);
  }
  std::vector<std::string> FileLines(const fs::path& path) {
    std::ifstream file(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return lines;
  }

  fs::path folder;
};

TEST_F(CliPromptHistory, KeepsCommandsAcrossSessionsWithoutBlanksOrRepeats) {
  const fs::path path = folder / "cache" / "morvid" / "history";  // folders made on the first write
  {
    PromptHistory first(path.string());
    first.Load();
    EXPECT_TRUE(first.Lines().empty());
    // Empty and all-space lines are dropped, and so is a line equal to the newest kept one; "go"
    // after "regs" stays because only an immediate repeat is dropped.
    for (const char* line : {"break 0x006c:3", "go", "go", "", "   ", "regs", "go"}) first.Add(line);
  }
  const std::vector<std::string> kept{"break 0x006c:3", "go", "regs", "go"};
  EXPECT_EQ(FileLines(path), kept);
  PromptHistory second(path.string());
  second.Load();
  EXPECT_EQ(second.Lines(), kept);
  // Add returns false when it keeps nothing, true when it stores the line.
  EXPECT_FALSE(second.Add("go"));  // the newest command again
  EXPECT_TRUE(second.Add("step 3"));
  // The line is already in the file while the history is still alive, so Add writes the file
  // itself.
  EXPECT_EQ(FileLines(path).back(), "step 3");
}

TEST_F(CliPromptHistory, BoundDropsTheOldestInMemoryInTheFileAndOnLoad) {
  const fs::path path = folder / "history";
  // The second argument bounds the count: after five adds only the newest three stay, both in
  // memory and in the file.
  PromptHistory history(path.string(), 3);
  for (int i = 1; i <= 5; ++i) history.Add("step " + std::to_string(i));
  const std::vector<std::string> newest{"step 3", "step 4", "step 5"};
  EXPECT_EQ(history.Lines(), newest);
  EXPECT_EQ(FileLines(path), newest);

  // A longer file (from a larger bound, or edited): its newest lines, without
  // blank lines and line-end carriage returns.
  {
    // Binary mode keeps the carriage returns in the file; Load drops blank lines and line-end
    // carriage returns, leaving a, b, c, d, of which bound 3 keeps b, c, d.
    std::ofstream file(path, std::ios::trunc | std::ios::binary);
    file << "a\r\n\r\nb\nc\r\n\nd\n";
  }
  PromptHistory loaded(path.string(), 3);
  loaded.Load();
  EXPECT_EQ(loaded.Lines(), (std::vector<std::string>{"b", "c", "d"}));
}

TEST_F(CliPromptHistory, WritesLeaveNoTemporaryFiles) {
  const fs::path path = folder / "history";
  PromptHistory history(path.string());
  // Twenty writes, after which the folder must hold the history file and nothing else.
  for (int i = 0; i < 20; ++i) history.Add("read data:0x08:" + std::to_string(i + 1));
  std::size_t files = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    ++files;
    EXPECT_EQ(entry.path().filename(), "history");
  }
  EXPECT_EQ(files, 1u);
}

TEST_F(CliPromptHistory, DefaultPathIsInTheUserCacheFolder) {
  const char* saved = platform::GetEnv("XDG_CACHE_HOME");
  const std::string previous = saved != nullptr ? saved : "";
  platform::SetEnv("XDG_CACHE_HOME", folder.string().c_str());
  // The default path is the morvid folder under XDG_CACHE_HOME, with history as the file name.
  EXPECT_EQ(fs::path(DefaultHistoryPath()), folder / "morvid" / "history");
  // An unset variable comes back set to the empty string, not unset.
  platform::SetEnv("XDG_CACHE_HOME", previous.c_str());
}

}  // namespace
}  // namespace morvid::cli
