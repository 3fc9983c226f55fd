// Code locations as a user writes them, and code addresses told back as C.
//
// LOCATION[:HITS[:CMD]]: the part before the first ':' decides.
//   - a number (decimal or 0x hexadecimal): a code address, `0x6c:3`;
//   - a source file of the program: FILE:LINE, the first address of the line
//     (or of the next line that has code), `counter.c:14:3`;
//   - otherwise a function name: `accumulate:3`, the first line of the
//     function's body (see FunctionBreakAddress).
// A number is never taken as a file or function name, and a file name needs
// its line, so `14:3` is always the address 14 with a hit count of 3.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "sdccsymbols/Program.h"

namespace morvid::cdebug {

struct CodeLocation {
  uint16_t address = 0;
  uint32_t hits = 1;
  std::string command;  // the command line a hit runs instead of stopping
};

// `program` may be null (no symbols): only addresses are known then. With
// `withHits` false, anything after the location is refused. False with the
// reason in *error.
bool ParseCodeLocation(std::string_view text, const sdccsymbols::Program* program, bool withHits,
                       CodeLocation* location, std::string* error);

// Where a breakpoint on a function goes: the first line of its body, past the
// entry code that saves registers and sets up its frame. That is its first
// line record of another line after its start, or its start when a line of
// the body is recorded there besides the opening line (no entry code) or the
// function is written on one line.
uint16_t FunctionBreakAddress(const sdccsymbols::Program& program, const sdccsymbols::Function& function);

// Whether `name` is a source file of the program (its recorded name or the
// last component of it).
bool IsSourceFile(const sdccsymbols::Program& program, std::string_view name);

// "accumulate at counter.c:13", "accumulate+0x2", "" when no function holds
// the address (or no symbols).
std::string DescribeAddress(const sdccsymbols::Program* program, uint16_t address);

}  // namespace morvid::cdebug
