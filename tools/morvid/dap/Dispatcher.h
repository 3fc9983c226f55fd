// From a framed message to a handler: the body must be a JSON request
// object (seq, command, arguments an object), the command one the table
// knows and its required arguments present with the right JSON types.
// Anything else is answered with an error response naming the fault, and
// the session goes on. The table says which requests are answered at once
// on the reading thread (pause must reach a running target) and which wait
// their turn on the worker.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "dap/Channel.h"
#include "dap/Framing.h"

namespace morvid::dap {

enum class JsonKind { kString, kNumber, kInteger, kBoolean, kArray, kObject };

struct ArgumentRule {
  const char* name;
  JsonKind kind;
  bool required;
};

struct RequestRule {
  const char* command;
  std::vector<ArgumentRule> arguments;
  bool immediate;  // answered on the reading thread
};

// The requests the adapter serves and the arguments each must carry.
const std::vector<RequestRule>& RequestRules();

struct Routed {
  const RequestRule* rule;
  Request request;
};

// Checks one frame; a request that passes is returned, anything else has
// been answered with an error response (or, for a client's response or
// event, ignored).
std::optional<Routed> Route(const Frame& frame, Channel& channel);

}  // namespace morvid::dap
