#include <gtest/gtest.h>

#include "setup/Manifest.h"

namespace {

TEST(Manifest, ReadsBackWhatItWrote) {
  const setup::Manifest manifest{{"C51/BIN/Morvid.dll", "9-0123456789abcdef"},
                                 {"UV4/conf/a file with spaces.ini", "0-cbf29ce484222325"}};
  EXPECT_EQ(setup::ParseManifest(setup::FormatManifest(manifest)), manifest);
}

// A damaged record is no record: the uninstaller then removes nothing
// rather than files the record does not rightly name.
TEST(Manifest, ADamagedRecordIsRejected) {
  const char* damaged[] = {
      "9-0123456789abcdef\n",               // no path
      " UV4/conf/zuvo.ini\n",               // no digest
      "9-0123456789abcdef \n",              // empty path
      "# note\nC51/BIN/Morvid.dll\n",       // a path alone
  };
  for (const char* text : damaged) EXPECT_EQ(setup::ParseManifest(text), std::nullopt) << text;
  EXPECT_EQ(setup::ParseManifest("# only a note\r\n\r\n"), setup::Manifest{});
}

}  // namespace
