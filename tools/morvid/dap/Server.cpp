#include "dap/Server.h"

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>

#include "dap/Channel.h"
#include "dap/DebugAdapter.h"
#include "dap/Dispatcher.h"
#include "dap/Framing.h"
#include "morvid/platform/byte_stream.h"
#include "report/ConsoleRelay.h"

namespace morvid::dap {
namespace {

constexpr std::size_t kReadBlock = 4096;

// Requests waiting for the worker, in arrival order; an empty optional
// marks the end of the input.
class RequestQueue {
 public:
  void Push(std::optional<Request> request) {
    {
      std::lock_guard<std::mutex> hold(lock_);
      queue_.push_back(std::move(request));
    }
    ready_.notify_one();
  }
  std::optional<Request> Pop() {
    std::unique_lock<std::mutex> hold(lock_);
    ready_.wait(hold, [this] { return !queue_.empty(); });
    std::optional<Request> request = std::move(queue_.front());
    queue_.pop_front();
    return request;
  }

 private:
  std::mutex lock_;
  std::condition_variable ready_;
  std::deque<std::optional<Request>> queue_;
};

bool IsBreakpointList(const std::string& command) {
  return command == "setBreakpoints" || command == "setFunctionBreakpoints" || command == "setInstructionBreakpoints";
}

void Announce(uint16_t port, void*) {
  std::fprintf(stderr, "morvid dap: listening on 127.0.0.1:%u\n", static_cast<unsigned>(port));
  std::fflush(stderr);
}

// The reading thread: frames, checks and routes every message. Requests
// that must reach a running target (pause) are answered here; those that
// end or restart the session first stop a run in flight, then queue.
void ReadRequests(platform::ByteStream& stream, Channel& channel, DebugAdapter& adapter, RequestQueue& queue) {
  MessageReader reader;
  char block[kReadBlock];
  for (;;) {
    const std::size_t got = stream.ReadSome(block, sizeof block);
    if (got == 0) break;
    reader.Feed(std::string_view(block, got));
    Frame frame;
    while (reader.Next(&frame)) {
      std::optional<Routed> routed = Route(frame, channel);
      if (!routed) continue;
      if (routed->rule->immediate) {
        adapter.Handle(routed->request);
        continue;
      }
      const std::string& command = routed->request.command;
      if (command == "disconnect" || command == "terminate" || command == "restart") adapter.Interrupt();
      // Breakpoints change while the target runs: the run makes way.
      if (IsBreakpointList(command)) adapter.InterruptForUpdate();
      queue.Push(std::move(routed->request));
    }
  }
  adapter.Interrupt();
  queue.Push(std::nullopt);
}

}  // namespace

int RunDap(const cli::GlobalOptions& defaults, std::optional<uint16_t> port) {
  // The driver prints on the standard output; here that carries only
  // protocol messages, so its texts become output events.
  cli::ConsoleRelay console;
  std::FILE* original = console.Capture();
  std::FILE* out = original != nullptr ? original : stdout;
  std::string error;
  std::unique_ptr<platform::ByteStream> stream =
      port ? platform::AcceptLoopbackClient(*port, &Announce, nullptr, &error) : platform::StandardStreams(out);
  if (!stream) {
    std::fprintf(stderr, "morvid dap: %s\n", error.c_str());
    return 1;
  }
  Channel channel([&stream](std::string_view bytes) { return stream->WriteAll(bytes); });
  const cli::ConsoleRelay::Attachment relayed =
      console.Attach([&channel](const std::string& text) { channel.Output(text, "console"); });
  DebugAdapter adapter(channel, defaults);
  RequestQueue queue;
  std::thread reading(ReadRequests, std::ref(*stream), std::ref(channel), std::ref(adapter), std::ref(queue));
  reading.detach();  // it may stay blocked in a read of a client that keeps its end open

  // The worker: requests in order, until the client disconnects or leaves.
  while (!adapter.Finished()) {
    std::optional<Request> request = queue.Pop();
    if (!request) break;
    adapter.Handle(*request);
    if (IsBreakpointList(request->command)) adapter.ResumeIfWanted();
  }
  adapter.Close();
  console.Drain();
  console.Release();
  std::fflush(nullptr);
  // The reading thread still refers to the adapter and the stream: the
  // process ends here rather than unwinding under it.
  std::_Exit(0);
}

}  // namespace morvid::dap
