// The gang's temporary folders: whose a folder is, and which ones a new gang
// removes (only real folders of gangs whose process is gone).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "flash/GangFolder.h"
#include "morvid/platform/process.h"

namespace morvid::cli {
namespace {

namespace fs = std::filesystem;

// GangFolderOwner accepts only morvid-all-OWNER-NUMBER with plain decimal fields; the owner must
// be nonzero and fit 32 bits, e.g. 4294967296 is one past the largest and is refused, while the
// second field takes the largest 64-bit value when GangFolderName builds it.
TEST(CliGangFolder, OwnerIsReadOnlyFromAGangFolderName) {
  struct Case {
    std::string name;
    bool gang;
    uint32_t owner;
  };
  const Case cases[] = {
      {GangFolderName(4242, 123456789), true, 4242},
      {GangFolderName(4294967295u, 18446744073709551615ull), true, 4294967295u},
      {"morvid-all-1-0", true, 1},
      {"morvid-all-0-5", false, 0},  // no process has id 0
      {"morvid-all-4294967296-5", false, 0},
      {"morvid-all-12", false, 0},
      {"morvid-all-12-", false, 0},
      {"morvid-all--12-5", false, 0},
      {"morvid-all-+12-5", false, 0},
      {"morvid-all-12-5-6", false, 0},
      {"morvid-all-12-5.tmp", false, 0},
      {"morvid-all-12a-5", false, 0},
      {"morvid-all- 12-5", false, 0},
      {"Morvid-all-12-5", false, 0},
      {"xmorvid-all-12-5", false, 0},
      {"morvid-allx12-5", false, 0},
      {"morvid-all-", false, 0},
      {"", false, 0},
  };
  for (const Case& c : cases) {
    uint32_t owner = 0;
    EXPECT_EQ(GangFolderOwner(c.name, &owner), c.gang) << c.name;
    // The owner is checked only on acceptance; what a refusal leaves in it is not part of the
    // contract.
    if (c.gang) {
      EXPECT_EQ(owner, c.owner) << c.name;
    }
  }
}

// Each test gets its own root under the system temp folder, named by test and process id, so runs
// of the binary side by side do not share it; it is cleared before and after.
class CliGangFolderCleanup : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    root_ = fs::temp_directory_path() /
            ("gang-folder-test-" + name + "-" + std::to_string(platform::CurrentProcessId()));
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }

  // Each folder gets a file inside, so removal must handle non-empty folders, not just empty ones.
  fs::path Folder(const std::string& name) {
    const fs::path folder = root_ / name;
    fs::create_directories(folder);
    std::ofstream(folder / "SIMICE0000000001.out") << "{}\n";
    return folder;
  }
  std::set<std::string> Left() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(root_)) names.insert(entry.path().filename().string());
    return names;
  }

  fs::path root_;
};

TEST_F(CliGangFolderCleanup, OnlyFoldersOfGoneGangsGo) {
  // The predicate below reports only ids 100 and 300 as alive; every other owner counts as gone.
  const std::set<uint32_t> live{100, 300};
  Folder(GangFolderName(100, 1));  // live
  Folder(GangFolderName(200, 1));  // gone, with a worker's output in it
  Folder(GangFolderName(200, 2));  // the same gone process, an earlier run
  Folder(GangFolderName(300, 7));  // live
  Folder("morvid-all-0-1");        // not a gang's name
  Folder("morvid-all-200");
  Folder("project");
  // A plain file with a gone gang's name stays: only real folders qualify, as the expected
  // leftovers show.
  std::ofstream(root_ / GangFolderName(400, 1)) << "a file, not a gang's folder\n";
  // The returned paths are the folders removed; their order is not fixed, hence the sort below.
  const std::vector<fs::path> removed =
      RemoveAbandonedGangFolders(root_, [&live](uint32_t id) { return live.count(id) != 0; });

  // Both folders of process 200 go, so one owner's several runs are all removed.
  std::vector<std::string> removedNames;
  for (const fs::path& path : removed) removedNames.push_back(path.filename().string());
  std::sort(removedNames.begin(), removedNames.end());
  EXPECT_EQ(removedNames, (std::vector<std::string>{GangFolderName(200, 1), GangFolderName(200, 2)}));
  EXPECT_EQ(Left(), (std::set<std::string>{GangFolderName(100, 1), GangFolderName(300, 7), GangFolderName(400, 1),
                                           "morvid-all-0-1", "morvid-all-200", "project"}));
}

// A link named like a gone gang's folder is no gang's: neither it nor what
// it points to is touched.
TEST_F(CliGangFolderCleanup, LinksAreNotFollowed) {
  const fs::path target = Folder("precious");
  std::error_code failure;
  // The link is named like a gone gang's folder and points at a real folder holding a file.
  fs::create_directory_symlink(target, root_ / GangFolderName(200, 1), failure);
  // Some systems refuse folder links without extra rights; the test is skipped there rather than
  // failed.
  if (failure) GTEST_SKIP() << "no folder links here: " << failure.message();
  // Every process is reported gone, so anything removed here could only come from following the
  // link.
  const std::vector<fs::path> removed = RemoveAbandonedGangFolders(root_, [](uint32_t) { return false; });
  EXPECT_TRUE(removed.empty());
  EXPECT_TRUE(fs::exists(target / "SIMICE0000000001.out"));
  EXPECT_TRUE(fs::is_symlink(root_ / GangFolderName(200, 1)));
}

TEST_F(CliGangFolderCleanup, AMissingParentRemovesNothing) {
  // A parent that does not exist must yield an empty list rather than an error.
  EXPECT_TRUE(RemoveAbandonedGangFolders(root_ / "absent", [](uint32_t) { return false; }).empty());
}

}  // namespace
}  // namespace morvid::cli
