/*
 * Routes debug text to a sink installed with its context, or to the OS backend when none is set;
 * the sink is read under its own lock, then every write is made under one output mutex.
 */
#include "morvid/platform/debug_output.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "callback_slot.h"
#include "os_backend.h"

namespace morvid::platform {
namespace {

CallbackSlot<DebugOutputSink>& Sink() {
  static CallbackSlot<DebugOutputSink> sink;
  return sink;
}

// Lines from several threads are delivered whole, one at a time.
std::mutex& OutputMutex() {
  static std::mutex mutex;
  return mutex;
}

}  // namespace

void SetDebugOutputSink(DebugOutputSink sink, void* context) { Sink().Set(sink, context); }

void DebugOutput(const char* text) {
  if (text == nullptr) return;
  const auto [sink, context] = Sink().Get();
  std::lock_guard<std::mutex> lock(OutputMutex());
  if (sink != nullptr) {
    sink(context, text);
    return;
  }
  os::DebugOutput(text);
}

void DebugOutputF(const char* format, ...) {
  char text[2048];
  va_list args;
  va_start(args, format);
  // Longer text is cut to 2047 characters; vsnprintf still ends it with a terminator.
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  DebugOutput(text);
}

}  // namespace morvid::platform
