// The debug adapter's framing and request checks on byte sequences a client
// may send, good and bad, and the base64 of its memory requests.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dap/Base64.h"
#include "dap/Channel.h"
#include "dap/Dispatcher.h"
#include "dap/Framing.h"

namespace morvid::dap {
namespace {

// Wraps a body in the framing the reader expects, with a Content-Length header and a blank CRLF
// line; the length is `body.size()` in bytes, so "{}" becomes "Content-Length: 2\r\n\r\n{}".
std::string Framed(const std::string& body) {
  return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// "ok:BODY" or "error:TEXT" for every frame of the bytes.
std::vector<std::string> FramesOf(const std::string& bytes) {
  // All bytes are fed at once and then drained, so the frames come back in order with any error
  // frames between the good ones; a body shorter than its length makes `Next` return false and
  // yields no frame.
  MessageReader reader;
  reader.Feed(bytes);
  std::vector<std::string> frames;
  Frame frame;
  while (reader.Next(&frame)) frames.push_back(frame.ok ? "ok:" + frame.body : "error:" + frame.error);
  return frames;
}

TEST(DapFraming, ReadsMessagesAndReportsBadHeadersWithoutLosingTheNext) {
  const std::string threads = R"({"seq":1,"type":"request","command":"threads"})";
  // In the case of a body longer than its length, length 3 takes "{}}" as the body; the two "}"
  // left before the next header are reported as skipped bytes.
  const struct {
    const char* name;
    std::string bytes;
    std::vector<std::string> frames;
  } cases[] = {
      {"two messages back to back", Framed("{}") + Framed(threads), {"ok:{}", "ok:" + threads}},
      {"bare LF line ends and another header", "Content-Type: x\nContent-Length: 2\n\n{}", {"ok:{}"}},
      {"blank lines between messages", "\r\n\r\n" + Framed("{}"), {"ok:{}"}},
      {"a body split over two reads waits", "Content-Length: 5\r\n\r\n{}", {}},
      {"no Content-Length", "Content-Type: x\r\n\r\n" + Framed("{}"),
       {"error:a header block without Content-Length", "ok:{}"}},
      {"a length that is no number", "Content-Length: 1e3\r\n\r\n" + Framed("{}"),
       {"error:Content-Length is not a decimal number of bytes", "ok:{}"}},
      {"a line without a colon, its body skipped", "Content-Length: 2\r\nbogus\r\n\r\n[]" + Framed("{}"),
       {"error:a header line without ':'", "ok:{}"}},
      {"a body longer than its length: the rest is skipped before the next header",
       "Content-Length: 3\r\n\r\n{}}}}" + Framed("{}"),
       {"ok:{}}", "error:2 byte(s) outside any message skipped", "ok:{}"}},
      {"a length past the bound, its body skipped",
       "Content-Length: 99999999999\r\n\r\n", {"error:Content-Length 99999999999 is more than a message may hold"}},
  };
  // The whole frame list is compared, so an extra, missing or reordered frame fails the case, and
  // its name is printed.
  for (const auto& c : cases) EXPECT_EQ(FramesOf(c.bytes), c.frames) << c.name;
}

TEST(DapFraming, BoundsAHeaderLineWithoutEnd) {
  // The 9000 bytes carry no colon and no line end until the CRLF; only the start of the error text
  // is checked, and `rfind(..., 0) == 0` tests that prefix.
  const std::vector<std::string> frames = FramesOf(std::string(9000, 'x') + "\r\n" + Framed("{}"));
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].rfind("error:a header line of more than", 0), 0u);
  EXPECT_EQ(frames[1], "ok:{}");
}

TEST(DapFraming, FramesWhatItSendsSoThatItReadsBack) {
  // The output holds a two-byte UTF-8 character, so a header counting characters instead of bytes
  // would cut the body short and the parse would fail.
  const nlohmann::json message = {{"type", "event"}, {"event", "output"}, {"body", {{"output", "t\xc3\xa9xt\n"}}}};
  MessageReader reader;
  reader.Feed(FrameMessage(message));
  Frame frame;
  ASSERT_TRUE(reader.Next(&frame));
  EXPECT_EQ(nlohmann::json::parse(frame.body), message);
  // Nothing left pending shows the reader consumed exactly the framed bytes.
  EXPECT_EQ(reader.Pending(), 0u);
}

// The one response Route sends for a message, or none.
std::vector<nlohmann::json> Answers(const std::string& body, bool* routed) {
  std::string sent;
  // The channel's sink collects every byte Route sends, and returning true reports each write as
  // done.
  Channel channel([&sent](std::string_view bytes) {
    sent.append(bytes);
    return true;
  });
  *routed = Route({true, body, {}}, channel).has_value();
  std::vector<nlohmann::json> answers;
  MessageReader reader;
  // What was sent is read back through the framing reader, so a response's own framing is checked
  // as well.
  reader.Feed(sent);
  Frame frame;
  while (reader.Next(&frame)) answers.push_back(nlohmann::json::parse(frame.body));
  return answers;
}

TEST(DapDispatch, RoutesCheckedRequestsAndAnswersTheRestWithTheirFault) {
  const struct {
    const char* body;
    bool routed;
    const char* message;  // the error's text contains this; empty: no answer
  } cases[] = {
      {R"({"seq":3,"type":"request","command":"threads"})", true, ""},
      {R"({"seq":4,"type":"request","command":"scopes","arguments":{"frameId":0}})", true, ""},
      {R"({"seq":5,"type":"response","command":"runInTerminal","success":true})", false, ""},
      {R"({"seq":6,"type":"request","command":"scopes","arguments":{}})", false, "needs the argument \"frameId\""},
      {R"({"seq":7,"type":"request","command":"scopes","arguments":{"frameId":"0"}})", false,
       "\"frameId\" must be a whole number"},
      {R"({"seq":8,"type":"request","command":"launch","arguments":{"program":"a.ihx","download":"no"}})", false,
       "\"download\" must be true or false"},
      {R"({"seq":9,"type":"request","command":"fly"})", false, "unknown request 'fly'"},
      {R"({"seq":10,"type":"request","command":"threads","arguments":[1]})", false, "must be an object"},
      {R"({"seq":"11","type":"request","command":"threads"})", false, "\"seq\" must be a whole number"},
      {R"({"seq":12,"command":"threads"})", false, "\"type\" must be \"request\""},
      {R"({"seq":13,"type":"request","command":)", false, "not JSON"},
  };
  for (const auto& c : cases) {
    bool routed = false;
    const std::vector<nlohmann::json> answers = Answers(c.body, &routed);
    EXPECT_EQ(routed, c.routed) << c.body;
    // An empty message means nothing is expected on the channel, which holds both for routed
    // requests and for the client's response.
    if (std::string(c.message).empty()) {
      EXPECT_TRUE(answers.empty()) << c.body;
      continue;
    }
    ASSERT_EQ(answers.size(), 1u) << c.body;
    EXPECT_FALSE(answers[0]["success"].get<bool>());
    EXPECT_NE(answers[0]["message"].get<std::string>().find(c.message), std::string::npos) << answers[0].dump();
    // This parse returns a discarded value instead of throwing on bad JSON, so the truncated body
    // skips the `request_seq` check, and so does the string seq "11".
    const nlohmann::json request = nlohmann::json::parse(c.body, nullptr, false);
    if (!request.is_discarded() && request["seq"].is_number_integer()) {
      EXPECT_EQ(answers[0]["request_seq"], request["seq"]) << c.body;
    }
  }
}

TEST(DapBase64, EncodesAndDecodesMemoryBytes) {
  const struct {
    std::vector<uint8_t> bytes;
    const char* text;
  } cases[] = {{{}, ""}, {{0x00}, "AA=="}, {{0xa5, 0x01}, "pQE="}, {{0xff, 0xfe, 0xfd}, "//79"},
               {{0x4d, 0x61, 0x6e, 0x21}, "TWFuIQ=="}};
  // Each case must hold both ways; for example, a5 01 gives the 6-bit groups 41, 16, 4, that is
  // "pQE", with one '=' for the missing third byte.
  for (const auto& c : cases) {
    EXPECT_EQ(EncodeBase64(c.bytes), c.text);
    EXPECT_EQ(DecodeBase64(c.text), c.bytes) << c.text;
  }
  // Six characters hold 36 bits, enough for the four bytes without padding.
  EXPECT_EQ(DecodeBase64("TWFuIQ"), (std::vector<uint8_t>{0x4d, 0x61, 0x6e, 0x21}));  // padding left out
  // A '*' is outside the alphabet, and a single character holds only 6 bits, less than a byte, so
  // both fail to decode.
  EXPECT_FALSE(DecodeBase64("TW*u"));
  EXPECT_FALSE(DecodeBase64("T"));
}

}  // namespace
}  // namespace morvid::dap
