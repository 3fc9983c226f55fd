// The MORVID_SIM text each worker of --all gets: its own ICE only.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "flash/WorkerSimulation.h"
#include "simice/simice.h"

namespace morvid::cli {
namespace {

namespace fs = std::filesystem;

// Each worker's text must ask for its own ICE alone, keeping the other
// options: parsed, it is one ICE with the worker's number.
TEST(CliWorkerSimulation, SingleIceTextKeepsTheOptionsAndNamesTheIce) {
  struct Case {
    const char* text;
    uint32_t id;
    const char* expected;
  };
  const Case cases[] = {
      {"count=4,store=/tmp/ice,flash=a.ihx", 3, "store=/tmp/ice,flash=a.ihx,count=1,id=3"},
      {"1", 5, "count=1,id=5"},
      {" count = 2 , id=7,boot=1", 8, "boot=1,count=1,id=8"},
      {"chip=TK2410", 1, "chip=TK2410,count=1,id=1"},
  };
  for (const Case& c : cases) {
    const std::string text = SingleIceSimulation(c.text, c.id);
    EXPECT_EQ(text, c.expected) << c.text;
    const simice::SimRequestParse parsed = simice::ParseSimRequest(text);
    ASSERT_TRUE(parsed.ok) << parsed.error;
    EXPECT_EQ(parsed.request.count, 1u);
    EXPECT_EQ(parsed.request.firstId, c.id);
  }
}

TEST(CliWorkerSimulation, WorkerTextFollowsTheInstalledIces) {
  const std::string text = "count=2,id=40,store=" + fs::temp_directory_path().string();
  ASSERT_TRUE(simice::InstallFromText(text).ok);
  EXPECT_EQ(WorkerSimulation(text, "SIMICE0000000041"),
            "store=" + fs::temp_directory_path().string() + ",count=1,id=41");
  EXPECT_EQ(WorkerSimulation(text, "A0B1C2D3E4F50617"), "0");  // a real ICE: no simulation in its worker
  EXPECT_EQ(WorkerSimulation("0", "SIMICE0000000041"), "0");
  EXPECT_EQ(WorkerSimulation("", "SIMICE0000000041"), "");
  simice::UninstallAll();
}

}  // namespace
}  // namespace morvid::cli
