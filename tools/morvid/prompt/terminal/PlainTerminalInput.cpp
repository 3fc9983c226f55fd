// The terminal without a line-editing library: the system's own line
// editing (the Windows console keeps its history itself).
#include <iostream>

#include "prompt/LineInput.h"

namespace morvid::cli {

std::unique_ptr<LineInput> MakeTerminalInput(std::string prompt, PromptHistory) {
  return MakeStreamInput(std::cin, std::move(prompt));
}

}  // namespace morvid::cli
