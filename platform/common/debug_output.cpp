#include "morvid/platform/debug_output.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "os_backend.h"

namespace morvid::platform {
namespace {

struct SinkState {
  std::mutex mutex;
  DebugOutputSink sink = nullptr;
  void* context = nullptr;
};

SinkState& State() {
  static SinkState state;
  return state;
}

}  // namespace

void SetDebugOutputSink(DebugOutputSink sink, void* context) {
  SinkState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.sink = sink;
  s.context = context;
}

void DebugOutput(const char* text) {
  if (text == nullptr) return;
  SinkState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.sink != nullptr) {
    s.sink(s.context, text);
    return;
  }
  os::DebugOutput(text);
}

void DebugOutputF(const char* format, ...) {
  char text[2048];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  DebugOutput(text);
}

}  // namespace morvid::platform
