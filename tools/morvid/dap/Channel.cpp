/*
 * Builds the adapter's protocol messages (responses, failures, events, output) and passes each
 * through Send. Send stamps the next sequence number and writes the framed text under one mutex,
 * so the numbers go out in write order from any thread. A failed write marks the channel
 * disconnected.
 */
#include "dap/Channel.h"

#include "dap/Framing.h"

namespace morvid::dap {

void Channel::Send(nlohmann::json message) {
  std::lock_guard<std::mutex> hold(lock_);
  message["seq"] = seq_++;
  if (!write_(FrameMessage(message))) connected_ = false;
}

void Channel::Respond(const Request& request, nlohmann::json body) {
  nlohmann::json message = {{"type", "response"}, {"request_seq", request.seq}, {"success", true},
                            {"command", request.command}};
  // An empty body is left out of the message rather than sent as {}.
  if (!body.empty()) message["body"] = std::move(body);
  Send(std::move(message));
}

void Channel::Fail(const Request& request, const std::string& message) {
  Send({{"type", "response"},
        {"request_seq", request.seq},
        {"success", false},
        {"command", request.command},
        {"message", message},
        {"body", {{"error", {{"id", 1}, {"format", message}, {"showUser", true}}}}}});
}

void Channel::Event(const std::string& name, nlohmann::json body) {
  nlohmann::json message = {{"type", "event"}, {"event", name}};
  if (!body.empty()) message["body"] = std::move(body);
  Send(std::move(message));
}

void Channel::Output(const std::string& text, const std::string& category) {
  // Empty text sends no event.
  if (text.empty()) return;
  Event("output", {{"category", category}, {"output", text}});
}

bool Channel::Connected() const {
  std::lock_guard<std::mutex> hold(lock_);
  return connected_;
}

}  // namespace morvid::dap
