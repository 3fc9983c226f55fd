// The driver's GBK console texts cut at whole characters and converted,
// whatever way the bytes arrive.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "morvid/platform/console_text.h"
#include "report/ConsoleRelay.h"

namespace morvid::cli {
namespace {

// "文件结束记录!" (end-of-file record) in GBK and in UTF-8.
constexpr char kGbk[] = "\xce\xc4\xbc\xfe\xbd\xe1\xca\xf8\xbc\xc7\xc2\xbc!";
constexpr char kUtf8[] = "\xe6\x96\x87\xe4\xbb\xb6\xe7\xbb\x93\xe6\x9d\x9f\xe8\xae\xb0\xe5\xbd\x95!";

TEST(CliConsoleRelay, WholeCharactersNeverCutAPair) {
  EXPECT_EQ(WholeCharacters(""), 0u);
  EXPECT_EQ(WholeCharacters("abc"), 3u);
  EXPECT_EQ(WholeCharacters("a\xce"), 1u);
  EXPECT_EQ(WholeCharacters("a\xce\xc4"), 3u);
  EXPECT_EQ(WholeCharacters("\xce\x41\xce"), 2u);  // a trail byte may be ASCII-looking
  EXPECT_EQ(WholeCharacters("\x80\xff"), 2u);     // no lead bytes: one byte each
}

TEST(CliConsoleRelay, GbkBecomesUtf8) {
  EXPECT_EQ(platform::Utf8FromGbk(kGbk), kUtf8);
  EXPECT_EQ(platform::Utf8FromGbk("SN: \"X\" is selected.\n"), "SN: \"X\" is selected.\n");
  // A byte that is no GBK text is replaced, the text around it kept.
  const std::string broken = platform::Utf8FromGbk("a\xff" "b");
  EXPECT_EQ(broken.front(), 'a');
  EXPECT_EQ(broken.back(), 'b');
  EXPECT_GT(broken.size(), 2u);
}

// Fed a byte at a time, before and after the reporter is attached, the
// relay yields the same message events as one whole write would.
TEST(CliConsoleRelay, SplitBytesGiveWholeLines) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  {
    Reporter out(OutputMode::kJson, file);
    ConsoleRelay relay;
    const std::string text = std::string(kGbk) + "\n" + kGbk + "\r\npartial";
    relay.Feed(text.substr(0, 3));
    const ConsoleRelay::Attachment attached = relay.Attach(out);
    for (std::size_t i = 3; i < text.size(); ++i) relay.Feed(text.substr(i, 1));
    out.Result("download", Outcome::Ok());
  }
  std::rewind(file);
  std::string written;
  char block[256];
  for (std::size_t got; (got = std::fread(block, 1, sizeof block, file)) > 0;) written.append(block, got);
  std::fclose(file);
  const std::string line = std::string(R"({"event":"message","text":")") + kUtf8 + "\"}\n";
  EXPECT_EQ(written.substr(0, 2 * line.size()), line + line);
  const std::string rest = written.substr(2 * line.size());
  EXPECT_EQ(rest.rfind(R"({"event":"message","text":"partial"})" "\n", 0), 0u) << rest;
  EXPECT_NE(rest.find(R"("event":"result")"), std::string::npos) << rest;
}

}  // namespace
}  // namespace morvid::cli
