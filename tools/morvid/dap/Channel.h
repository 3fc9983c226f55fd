// The adapter's side of the conversation: numbers every message it sends
// (seq), frames it and writes it whole, from any thread (requests are
// answered by the worker, pauses by the reader, driver texts arrive on the
// console relay's thread).
#pragma once
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace morvid::dap {

struct Request {
  int64_t seq = 0;
  std::string command;
  nlohmann::json arguments = nlohmann::json::object();
};

class Channel {
 public:
  // `write` sends one framed message; false when the client went away.
  explicit Channel(std::function<bool(std::string_view)> write) : write_(std::move(write)) {}

  void Respond(const Request& request, nlohmann::json body = nlohmann::json::object());
  // A failed request: `message` says why (shown to the user).
  void Fail(const Request& request, const std::string& message);
  void Event(const std::string& name, nlohmann::json body = nlohmann::json::object());
  // An output event: category console, stdout, stderr or important.
  void Output(const std::string& text, const std::string& category = "console");
  // Whether the last write reached the client.
  bool Connected() const;

 private:
  void Send(nlohmann::json message);

  std::function<bool(std::string_view)> write_;
  mutable std::mutex lock_;
  int64_t seq_ = 1;
  bool connected_ = true;
};

}  // namespace morvid::dap
