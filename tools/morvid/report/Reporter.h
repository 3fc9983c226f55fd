// The program's output in one of three forms: a terminal (progress bars,
// driver text), plain lines (pipes, logs, --quiet) or JSON (one object per
// line for scripts: events, then one result object).
#pragma once
#include <chrono>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "report/ExitStatus.h"
#include "hostlink/HostEvents.h"

namespace morvid::cli {

enum class OutputMode { kTerminal, kPlain, kQuiet, kJson };

class Reporter final : public host::HostEvents {
 public:
  Reporter(OutputMode mode, std::FILE* out);

  OutputMode Mode() const { return mode_; }
  // A line of a command's human-readable output (none in JSON mode, where
  // the result object carries the data).
  void Line(const std::string& text);
  // A remark about how the command runs (a detected chip, say): standard
  // error on a terminal and in plain output; none when quiet or in JSON
  // mode, where the result object carries it.
  void Notice(const std::string& text);
  // An event object, JSON mode only; "event" names its kind.
  void Event(nlohmann::json event);
  // The final word: the result object (JSON) or the error on standard error.
  // `data` members are merged into the result object.
  void Result(const std::string& command, const Outcome& outcome, const nlohmann::json& data = nlohmann::json::object());

  void Text(const std::string& text) override;
  // What the driver printed on the console (its standard output), as UTF-8:
  // standard error on a terminal and in plain output, `message` events in
  // JSON mode, nothing when quiet. Any thread.
  void Console(const std::string& text);
  // Called before a line, an output-window text or a message box is shown,
  // so that console texts printed before them come first (not from the
  // thread that calls Console). Empty: none.
  void SetConsoleFlush(std::function<void()> flush);
  void Box(const std::string& caption, const std::string& text, bool isError) override;
  void ProgressStart(const std::string& caption) override;
  void ProgressPosition(uint32_t percent) override;
  void ProgressEnd() override;
  void HostCommand(const std::string& line) override;

 private:
  void Write(const std::string& text);
  void DrawBar();
  void FlushConsole();
  // Whole lines of `pending` plus `text` as message events; the rest stays.
  void Messages(std::string* pending, const std::string& text);

  const OutputMode mode_;
  std::FILE* const out_;
  std::mutex lock_;  // a timeout result may come from the watchdog thread
  std::string pendingText_;
  std::string pendingConsole_;  // guarded by lock_
  std::function<void()> consoleFlush_;
  std::string phase_;
  uint32_t percent_ = 0;
  bool inProgress_ = false;
  bool resultWritten_ = false;
  const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

// The phase a driver progress caption stands for: "Loading..." is "program",
// "Verifying..." is "verify"; any other caption, lower-cased without dots.
std::string PhaseOfCaption(const std::string& caption);

}  // namespace morvid::cli
