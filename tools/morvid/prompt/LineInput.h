// Where the debug prompt's commands come from: a terminal with line editing
// and history where the system offers them, or plain lines of a stream
// (scripts and tests pipe commands in).
#pragma once
#include <istream>
#include <memory>
#include <string>

#include "prompt/PromptHistory.h"

namespace morvid::cli {

class LineInput {
 public:
  virtual ~LineInput() = default;
  // The next line without its end; false at the end of the input.
  virtual bool Read(std::string* line) = 0;
};

// Lines of `in`; `prompt`, when not empty, is written before each.
std::unique_ptr<LineInput> MakeStreamInput(std::istream& in, std::string prompt);

// The terminal on the standard input with line editing, up and down
// arrows through `history` (loaded here, added to as commands are read).
// Built with a line-editing library; without one, plain lines of the
// standard input behind the prompt (the Windows console keeps a history of
// its own).
std::unique_ptr<LineInput> MakeTerminalInput(std::string prompt, PromptHistory history);

}  // namespace morvid::cli
