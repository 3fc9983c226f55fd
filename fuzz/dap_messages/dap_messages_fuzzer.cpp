// Reads arbitrary bytes as what a debug adapter client sends, framed into
// messages and checked as requests. Checked, besides the absence of crashes
// and undefined behaviour:
//   - the frames do not depend on how the bytes arrive: the input fed whole
//     and fed in pieces (cut where the input's first bytes say) gives the
//     same frames;
//   - every frame is either a request whose command the table knows, with
//     each required argument present and of its kind, and nothing is sent;
//     or it is answered with exactly one error response (none for a
//     client's response or event);
//   - every message sent is one frame of a JSON response object with
//     success false, a message, and the request's seq when it had one;
//   - a routed request framed again reads back as the same JSON.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "dap/Channel.h"
#include "dap/Dispatcher.h"
#include "dap/Framing.h"

namespace {

using namespace morvid::dap;
using Json = nlohmann::json;

void Check(bool property) {
  if (!property) std::abort();
}

std::vector<Frame> FramesOf(std::string_view input, const std::vector<std::size_t>& cuts) {
  MessageReader reader;
  std::vector<Frame> frames;
  std::size_t at = 0;
  auto take = [&](std::size_t end) {
    reader.Feed(input.substr(at, end - at));
    at = end;
    Frame frame;
    while (reader.Next(&frame)) frames.push_back(frame);
  };
  for (std::size_t cut : cuts) take(cut);
  take(input.size());
  return frames;
}

bool IsKind(const Json& value, JsonKind kind) {
  switch (kind) {
    case JsonKind::kString: return value.is_string();
    case JsonKind::kNumber: return value.is_number();
    case JsonKind::kInteger: return value.is_number_integer();
    case JsonKind::kBoolean: return value.is_boolean();
    case JsonKind::kArray: return value.is_array();
    case JsonKind::kObject: return value.is_object();
  }
  return false;
}

// The frame's body as JSON; discarded when the frame or its JSON is broken.
Json BodyOf(const Frame& frame) {
  if (!frame.ok) return Json(Json::value_t::discarded);
  return Json::parse(frame.body, nullptr, false);
}

// A client's own response or event, which the adapter ignores.
bool IsClientAnswer(const Json& message) {
  if (message.is_discarded() || !message.is_object()) return false;
  const auto type = message.find("type");
  return type != message.end() && type->is_string() && (*type == "response" || *type == "event");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // The first byte picks how many pieces, the next ones where they end.
  std::vector<std::size_t> cuts;
  if (size > 0) {
    const std::size_t pieces = data[0] % 8;
    for (std::size_t i = 0; i < pieces && i + 1 < size; ++i) {
      const std::size_t cut = (static_cast<std::size_t>(data[i + 1]) * size) / 256;
      if (cuts.empty() || cut >= cuts.back()) cuts.push_back(cut);
    }
  }
  const std::vector<Frame> whole = FramesOf(input, {});
  const std::vector<Frame> pieces = FramesOf(input, cuts);
  Check(whole.size() == pieces.size());
  for (std::size_t i = 0; i < whole.size(); ++i) {
    Check(whole[i].ok == pieces[i].ok && whole[i].body == pieces[i].body && whole[i].error == pieces[i].error);
    Check(whole[i].ok || !whole[i].error.empty());
  }

  std::string sent;
  Channel channel([&sent](std::string_view bytes) {
    sent.append(bytes);
    return true;
  });
  for (const Frame& frame : whole) {
    sent.clear();
    const std::optional<Routed> routed = Route(frame, channel);
    if (routed) {
      Check(sent.empty());
      Check(routed->rule != nullptr && routed->request.command == routed->rule->command);
      Check(routed->request.arguments.is_object());
      for (const ArgumentRule& argument : routed->rule->arguments) {
        const auto found = routed->request.arguments.find(argument.name);
        if (found == routed->request.arguments.end() || found->is_null()) {
          Check(!argument.required);
        } else {
          Check(IsKind(*found, argument.kind));
        }
      }
      const Json request = {{"type", "request"}, {"seq", routed->request.seq}, {"command", routed->request.command},
                            {"arguments", routed->request.arguments}};
      MessageReader again;
      again.Feed(FrameMessage(request));
      Frame reread;
      Check(again.Next(&reread) && reread.ok && Json::parse(reread.body) == request && again.Pending() == 0);
      continue;
    }
    // Read once for both checks below.
    const Json message = BodyOf(frame);
    if (IsClientAnswer(message)) {
      Check(sent.empty());
      continue;
    }
    MessageReader answers;
    answers.Feed(sent);
    Frame answer;
    Check(answers.Next(&answer) && answer.ok && answers.Pending() == 0);
    const Json response = Json::parse(answer.body, nullptr, false);
    Check(response.is_object() && response["type"] == "response" && response["success"] == false);
    Check(response["message"].is_string() && !response["message"].get<std::string>().empty());
    Check(response["request_seq"].is_number_integer() && response["seq"].is_number_integer());
    if (!message.is_discarded() && message.is_object() && message.contains("seq") &&
        message["seq"].is_number_integer()) {
      Check(response["request_seq"] == message["seq"]);
    }
  }
  return 0;
}
