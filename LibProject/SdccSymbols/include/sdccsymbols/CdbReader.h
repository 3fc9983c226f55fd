// Reads the debug file SDCC writes with --debug (.cdb), after the linker has
// added its address records. Records the reader does not know, and malformed
// or truncated ones, are skipped and counted; a file with no usable record at
// all is refused.
#pragma once
#include <cstddef>
#include <filesystem>
#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sdccsymbols/Program.h"

namespace sdccsymbols {

struct Diagnostics {
  std::size_t records = 0;   // lines read that were not empty
  std::size_t skipped = 0;   // unknown, malformed or unbound records
  // The first few skipped records, as "line N: reason".
  std::vector<std::string> messages;
};

struct LoadOutcome {
  std::optional<Program> program;  // empty when refused
  std::string error;               // why it was refused
  Diagnostics diagnostics;
};

LoadOutcome LoadCdb(std::istream& in);
// The same reading of a file's text already in memory.
LoadOutcome LoadCdbText(std::string_view text);
LoadOutcome LoadCdbFile(const std::filesystem::path& path);

}  // namespace sdccsymbols
