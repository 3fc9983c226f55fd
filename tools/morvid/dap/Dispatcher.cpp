/*
 * Checks each framed message against a fixed table of requests and either returns it with its rule
 * or answers it with an error response through the channel. Route parses the body without
 * exceptions and copies seq and command into a Request first, so even a rejected message gets an
 * error that carries whatever identified it. It then checks, in order, the object shape, type,
 * seq, command, the table entry and each listed argument, and stops at the first fault.
 * RequestRules exposes the same table. Arguments a rule does not list are passed through
 * unchecked.
 */
#include "dap/Dispatcher.h"

namespace morvid::dap {
namespace {

using Json = nlohmann::json;

// Supplies the phrase for the "must be ..." error. The trailing empty string is reached only for a
// value outside the enum.
const char* KindName(JsonKind kind) {
  switch (kind) {
    case JsonKind::kString: return "a string";
    case JsonKind::kNumber: return "a number";
    case JsonKind::kInteger: return "a whole number";
    case JsonKind::kBoolean: return "true or false";
    case JsonKind::kArray: return "an array";
    case JsonKind::kObject: return "an object";
  }
  return "";
}

// kInteger accepts only JSON integers. So "frameId": 3.0, which parses as a float, fails with
// "must be a whole number", where kNumber would accept it.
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

// One-letter aliases keep the table rows short. kNumber has none because no rule uses it.
constexpr auto S = JsonKind::kString;
constexpr auto I = JsonKind::kInteger;
constexpr auto B = JsonKind::kBoolean;
constexpr auto A = JsonKind::kArray;
constexpr auto O = JsonKind::kObject;

// Each row holds the command, its arguments as name, kind and required, and the immediate flag.
// Only threads and pause are immediate; every other request waits for the worker. launch requires
// program while attach does not, and pairs such as symbols and cdb are each only kind-checked,
// never required.
const std::vector<RequestRule> kRules = {
    {"initialize", {{"adapterID", S, false}, {"linesStartAt1", B, false}}, false},
    {"launch", {{"program", S, true}, {"chip", S, false}, {"symbols", S, false}, {"cdb", S, false},
                {"serial", S, false}, {"sim", S, false}, {"simulator", S, false}, {"project", S, false},
                {"projectFolder", S, false}, {"download", B, false}, {"stopOnEntry", B, false}},
     false},
    {"attach", {{"program", S, false}, {"chip", S, false}, {"symbols", S, false}, {"cdb", S, false},
                {"serial", S, false}, {"sim", S, false}, {"simulator", S, false}, {"project", S, false},
                {"projectFolder", S, false}, {"stopOnEntry", B, false}},
     false},
    {"configurationDone", {}, false},
    {"setBreakpoints", {{"source", O, true}, {"breakpoints", A, false}}, false},
    {"setFunctionBreakpoints", {{"breakpoints", A, true}}, false},
    {"setInstructionBreakpoints", {{"breakpoints", A, true}}, false},
    {"setExceptionBreakpoints", {{"filters", A, false}}, false},
    {"threads", {}, true},
    {"stackTrace", {{"threadId", I, true}, {"startFrame", I, false}, {"levels", I, false}}, false},
    {"scopes", {{"frameId", I, true}}, false},
    {"variables", {{"variablesReference", I, true}, {"start", I, false}, {"count", I, false}}, false},
    {"setVariable", {{"variablesReference", I, true}, {"name", S, true}, {"value", S, true}}, false},
    {"evaluate", {{"expression", S, true}, {"frameId", I, false}, {"context", S, false}}, false},
    {"continue", {{"threadId", I, true}}, false},
    {"pause", {{"threadId", I, true}}, true},
    {"next", {{"threadId", I, true}, {"granularity", S, false}}, false},
    {"stepIn", {{"threadId", I, true}, {"granularity", S, false}}, false},
    {"stepOut", {{"threadId", I, true}, {"granularity", S, false}}, false},
    {"readMemory", {{"memoryReference", S, true}, {"count", I, true}, {"offset", I, false}}, false},
    {"writeMemory", {{"memoryReference", S, true}, {"data", S, true}, {"offset", I, false}}, false},
    {"disassemble",
     {{"memoryReference", S, true}, {"instructionCount", I, true}, {"offset", I, false},
      {"instructionOffset", I, false}, {"resolveSymbols", B, false}},
     false},
    {"restart", {}, false},
    {"terminate", {}, false},
    {"disconnect", {{"terminateDebuggee", B, false}, {"restart", B, false}}, false},
};

// Reads only what is present and well typed. A missing or mistyped seq or command leaves the
// Request default, and a non-object message yields an all-default Request.
Request Echo(const Json& message) {
  Request request;
  if (message.is_object()) {
    if (auto seq = message.find("seq"); seq != message.end() && seq->is_number_integer()) {
      request.seq = seq->get<int64_t>();
    }
    if (auto command = message.find("command"); command != message.end() && command->is_string()) {
      request.command = command->get<std::string>();
    }
  }
  return request;
}

}  // namespace

const std::vector<RequestRule>& RequestRules() { return kRules; }

std::optional<Routed> Route(const Frame& frame, Channel& channel) {
  if (!frame.ok) {
    // No Request can be read from a bad frame, so the error response carries an empty one.
    channel.Fail({}, "malformed message: " + frame.error);
    return std::nullopt;
  }
  // Passing false for allow_exceptions makes invalid JSON produce a discarded value instead of
  // throwing, which keeps the session alive.
  const Json message = Json::parse(frame.body, nullptr, false);
  if (message.is_discarded()) {
    channel.Fail({}, "malformed message: the body is not JSON");
    return std::nullopt;
  }
  Request request = Echo(message);
  if (!message.is_object()) {
    channel.Fail(request, "malformed message: a message is a JSON object");
    return std::nullopt;
  }
  const auto type = message.find("type");
  // A client's response or event is dropped without any reply.
  if (type != message.end() && type->is_string() && (*type == "response" || *type == "event")) {
    return std::nullopt;  // answers to requests the adapter never sends
  }
  // Also catches a type that is not a string, or any string other than these three.
  if (type == message.end() || *type != "request") {
    channel.Fail(request, "malformed message: \"type\" must be \"request\"");
    return std::nullopt;
  }
  const auto seq = message.find("seq");
  if (seq == message.end() || !seq->is_number_integer()) {
    channel.Fail(request, "malformed request: \"seq\" must be a whole number");
    return std::nullopt;
  }
  const auto command = message.find("command");
  if (command == message.end() || !command->is_string()) {
    channel.Fail(request, "malformed request: \"command\" must be a string");
    return std::nullopt;
  }
  const RequestRule* rule = nullptr;
  // The scan does not stop at the first match, so a duplicated command would resolve to its last
  // row.
  for (const RequestRule& candidate : kRules) {
    if (request.command == candidate.command) rule = &candidate;
  }
  if (rule == nullptr) {
    channel.Fail(request, "unknown request '" + request.command + "'");
    return std::nullopt;
  }
  const auto arguments = message.find("arguments");
  // A null "arguments" counts as absent and leaves request.arguments at its default.
  if (arguments != message.end() && !arguments->is_null()) {
    if (!arguments->is_object()) {
      channel.Fail(request, request.command + ": \"arguments\" must be an object");
      return std::nullopt;
    }
    request.arguments = *arguments;
  }
  for (const ArgumentRule& argument : rule->arguments) {
    const auto found = request.arguments.find(argument.name);
    // A null value counts as missing: an optional null argument is skipped and a required one
    // fails.
    if (found == request.arguments.end() || found->is_null()) {
      if (!argument.required) continue;
      channel.Fail(request, request.command + " needs the argument \"" + argument.name + "\"");
      return std::nullopt;
    }
    // For example, "startFrame": "2" fails with stackTrace: "startFrame" must be a whole number.
    if (!IsKind(*found, argument.kind)) {
      channel.Fail(request, request.command + ": \"" + argument.name + "\" must be " + KindName(argument.kind));
      return std::nullopt;
    }
  }
  return Routed{rule, std::move(request)};
}

}  // namespace morvid::dap
