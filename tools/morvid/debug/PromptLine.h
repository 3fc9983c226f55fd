// A line of the debug prompt read as the command line reads the same
// command: words (double quotes keep spaces inside one), then the command's
// options (-o FILE, -i FILE, -b BREAKPOINT, long forms too) and operands,
// their number checked against the command's table entry.
#pragma once
#include <string>
#include <vector>

#include "args/CommandLine.h"
#include "debug/DebugCommands.h"

namespace morvid::cli {

// The words of `line`; false with the reason when a quote is not closed.
bool SplitWords(const std::string& line, std::vector<std::string>* words, std::string* error);

// Fills *a from the words after the command's name; false with the reason
// (a wrong number of operands named as such) in *error.
bool ParseCommandWords(const DebugCommand& command, const std::vector<std::string>& words, CommandArguments* a,
                       std::string* error);

}  // namespace morvid::cli
