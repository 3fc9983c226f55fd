// The standard output of a host program that owns it: what anything else in
// the process (loaded libraries included) writes there is taken from it and
// handed to the program, which decides where it goes (standard error,
// JSON events, nowhere). The standard output is one per process, and so is
// the capture.
#pragma once
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string_view>

namespace morvid::platform {

// Every write to the process's standard output from now on reaches `sink`,
// on a thread of its own, in the order written (one call may hold part of a
// write or several writes). Returns the stream of the original standard
// output, for the program's own output; null when the capture cannot be set
// up or runs already (nothing changes).
std::FILE* CaptureStandardOutput(std::function<void(std::string_view bytes)> sink);

// Returns once everything written to the standard output so far has
// reached the sink, or after `boundMs` (a sink that cannot go on must not
// hold up the program's end).
void DrainStandardOutput(uint32_t boundMs);

// Drains, gives the process its standard output back and ends the thread.
void ReleaseStandardOutput();

// The program's own standard output: the original one while captured,
// stdout otherwise.
std::FILE* ProgramOutput();

}  // namespace morvid::platform
