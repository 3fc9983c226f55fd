// The system debug output: diagnostic lines the user never sees in the
// debugger's window ("EVal:%d,cd:%d ", "icnt:%d\r\n", ...).
//
// Windows: OutputDebugStringA. Elsewhere: discarded unless the environment
// variable MORVID_DEBUG_OUTPUT is "stderr" (write to standard error) or a file
// path (append to that file). A sink installed with SetDebugOutputSink takes
// precedence on every OS (tests capture the lines this way).
// Thread-safe: lines from several threads are delivered whole.
#pragma once

namespace morvid::platform {

void DebugOutput(const char* text);
// printf-style; the text is truncated at 2047 characters, never overrun.
void DebugOutputF(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

using DebugOutputSink = void (*)(void* context, const char* text);
void SetDebugOutputSink(DebugOutputSink sink, void* context);

}  // namespace morvid::platform
