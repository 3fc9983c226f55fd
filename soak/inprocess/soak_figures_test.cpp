// The end of a soak compared with its baseline: any change of descriptors,
// threads or files is named, resident memory only beyond its bound.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SoakFigures.h"

namespace morvid::soak {
namespace {

// Sizes in the cases are in units of 1024 bytes, so a growth of 2049 * kKb bytes matches the
// finding text "grew by 2049 KB".
constexpr uint64_t kKb = 1024;

// The baseline for every case. It is built once for the comparison and once as the start of the
// end snapshot, so the end begins as an exact copy. Its cycle 100 is the number the findings quote
// as "at cycle 100".
Snapshot Baseline() {
  Snapshot s;
  s.cycle = 100;
  s.residentBytes = 5000 * kKb;
  s.openHandles = 5;
  s.threads = 2;
  s.temporaryFiles = 0;
  s.projectFiles = 3;
  return s;
}

// Each case changes one figure in a copy of the baseline. It then expects either no finding or
// exactly one finding that contains the given text. The memory cases show that the bound is
// inclusive: growth of exactly 2048 KB against a 2048 KB bound passes, 2049 KB fails, shrinking
// passes, and a bound of 0 skips the check even for tenfold growth.
TEST(SoakFigures, EveryChangeButMemoryWithinItsBoundIsNamed) {
  struct Case {
    const char* name;
    void (*change)(Snapshot&);
    uint64_t rssLimitBytes;
    const char* finding;  // nullptr: the end passes
  };
  const Case cases[] = {
      {"nothing changed", [](Snapshot&) {}, 2048 * kKb, nullptr},
      {"one descriptor more", [](Snapshot& s) { ++s.openHandles; }, 2048 * kKb,
       "open descriptors/handles changed: 5 at cycle 100, 6 at the end"},
      {"one descriptor fewer", [](Snapshot& s) { --s.openHandles; }, 2048 * kKb,
       "open descriptors/handles changed: 5 at cycle 100, 4 at the end"},
      {"a thread left running", [](Snapshot& s) { ++s.threads; }, 2048 * kKb, "threads changed: 2 at cycle 100, 3"},
      {"a temporary file left", [](Snapshot& s) { ++s.temporaryFiles; }, 2048 * kKb,
       "files in the temporary folder changed: 0 at cycle 100, 1"},
      {"a project file more", [](Snapshot& s) { ++s.projectFiles; }, 2048 * kKb,
       "files in the project folder changed: 3 at cycle 100, 4"},
      {"memory grown up to the bound", [](Snapshot& s) { s.residentBytes += 2048 * kKb; }, 2048 * kKb, nullptr},
      {"memory grown past the bound", [](Snapshot& s) { s.residentBytes += 2049 * kKb; }, 2048 * kKb,
       "resident memory grew by 2049 KB"},
      {"memory shrunk", [](Snapshot& s) { s.residentBytes -= 1000 * kKb; }, 2048 * kKb, nullptr},
      {"memory not checked", [](Snapshot& s) { s.residentBytes *= 10; }, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Snapshot end = Baseline();
    // The end cycle always differs from the baseline's, yet "nothing changed" passes, so a
    // different cycle number is never a finding by itself.
    end.cycle = 2000;
    c.change(end);
    const std::vector<std::string> findings = CompareWithBaseline(Baseline(), end, c.rssLimitBytes);
    if (c.finding == nullptr) {
      // The streamed findings.front() is evaluated only when the expectation fails, that is, only
      // when findings is non-empty.
      EXPECT_TRUE(findings.empty()) << findings.front();
      continue;
    }
    // If the count is wrong, ASSERT ends the whole test before findings[0] is read. Requiring
    // exactly one finding also shows that one changed figure names nothing else.
    ASSERT_EQ(findings.size(), 1u);
    // This is a substring match, so an expected text may stop early, as the thread case leaves off
    // what follows "3".
    EXPECT_NE(findings[0].find(c.finding), std::string::npos) << findings[0];
  }
}

}  // namespace
}  // namespace morvid::soak
