// Every configuration function takes one process-wide lock around the shared
// configuration object. Four threads load two documents and read them back
// in turn; each read must see one whole document, and ThreadSanitizer
// reports the race should any function skip the lock.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "scriptparser/ConfigAccess.h"
#include "temp_dir.h"

namespace {

TEST(ConfigLock, CallsFromSeveralThreadsSeeWholeDocuments) {
  TempDir dir;
  const std::string a = dir.Write("a.ini", "[USBTOOL]\nDEV_NUM=1\n[ChipType]\n0x10=A\n");
  const std::string b = dir.Write("b.ini", "[USBTOOL]\nDEV_NUM=2\n[ChipType]\n0x20=B\n");
  std::atomic<int> wrongDevices{0};
  std::atomic<int> wrongChips{0};
  std::atomic<int> failedLoads{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        if (!SetConfig((t % 2 ? a : b).c_str())) ++failedLoads;
        const int devices = GetDevNum();
        if (devices != 1 && devices != 2) ++wrongDevices;
        LoadDeviceSettings();
        const int code = GetChipTypeAt(0);
        if (code != 0x10 && code != 0x20) ++wrongChips;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failedLoads.load(), 0);
  EXPECT_EQ(wrongDevices.load(), 0);
  EXPECT_EQ(wrongChips.load(), 0);

  // The last document loaded is the one every function now answers from.
  ASSERT_TRUE(SetConfig(a.c_str()));
  ASSERT_TRUE(LoadDeviceSettings());
  EXPECT_EQ(GetDevNum(), 1);
  EXPECT_EQ(GetChipTypeAt(0), 0x10);
}

}  // namespace
