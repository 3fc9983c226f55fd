/*
 * Reads debug-prompt lines from any input stream, writing the prompt, when given, to the program's
 * own output before each line.
 */
#include "prompt/LineInput.h"

#include <cstdio>
#include <iostream>

#include "morvid/platform/standard_output.h"

namespace morvid::cli {
namespace {

class StreamInput final : public LineInput {
 public:
  StreamInput(std::istream& in, std::string prompt) : in_(in), prompt_(std::move(prompt)) {}
  bool Read(std::string* line) override {
    if (!prompt_.empty()) {
      std::fputs(prompt_.c_str(), platform::ProgramOutput());
      // Flushed so the prompt is visible before getline blocks.
      std::fflush(platform::ProgramOutput());
    }
    if (!std::getline(in_, *line)) return false;
    // Drops a carriage return, so lines from a file with CRLF endings arrive without it.
    if (!line->empty() && line->back() == '\r') line->pop_back();
    return true;
  }

 private:
  std::istream& in_;
  const std::string prompt_;
};

}  // namespace

std::unique_ptr<LineInput> MakeStreamInput(std::istream& in, std::string prompt) {
  return std::make_unique<StreamInput>(in, std::move(prompt));
}

}  // namespace morvid::cli
