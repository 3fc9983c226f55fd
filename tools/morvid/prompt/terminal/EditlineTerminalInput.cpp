// The terminal through the editline library's readline interface: arrows
// move through the history, which is loaded from and kept in the history
// file.
#include <cstdio>
#include <cstdlib>

#include <editline/readline.h>

#include "morvid/platform/standard_output.h"
#include "prompt/LineInput.h"

namespace morvid::cli {
namespace {

class EditlineInput final : public LineInput {
 public:
  EditlineInput(std::string prompt, PromptHistory history) : prompt_(std::move(prompt)), history_(std::move(history)) {
    history_.Load();
    rl_outstream = platform::ProgramOutput();  // the driver's texts take the process's standard output
    using_history();
    stifle_history(static_cast<int>(kHistoryLines));
    for (const std::string& line : history_.Lines()) add_history(line.c_str());
  }
  bool Read(std::string* line) override {
    char* text = readline(prompt_.c_str());
    if (text == nullptr) {
      std::fputc('\n', platform::ProgramOutput());  // the end of input leaves the cursor after the prompt
      return false;
    }
    line->assign(text);
    std::free(text);
    if (history_.Add(*line)) add_history(line->c_str());
    return true;
  }

 private:
  const std::string prompt_;
  PromptHistory history_;
};

}  // namespace

std::unique_ptr<LineInput> MakeTerminalInput(std::string prompt, PromptHistory history) {
  return std::make_unique<EditlineInput>(std::move(prompt), std::move(history));
}

}  // namespace morvid::cli
