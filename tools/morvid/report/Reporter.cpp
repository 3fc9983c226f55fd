/*
 * Turns the program's output into the form its mode picks: lines on the given stream with remarks,
 * driver text and errors on standard error, or one JSON object per line. Every write to the stream
 * goes through Write under lock_ and stops once the result is out. On a terminal, text that
 * arrives during a progress phase clears the bar's line, and the bar is redrawn after it.
 */
#include "report/Reporter.h"

#include <cctype>
#include <vector>

#include "morvid/platform/console_text.h"

namespace morvid::cli {
namespace {

constexpr int kBarWidth = 30;
constexpr uint32_t kFullPercent = 100;
// Carriage return, then the terminal's erase-to-end-of-line sequence.
constexpr char kClearLine[] = "\r\033[K";

}  // namespace

// Prefixes are tested at position 0 only, so "Erasing..." gives "erase"; any other caption is
// lower-cased with its dots dropped, e.g. "Reading..." gives "reading".
std::string PhaseOfCaption(const std::string& caption) {
  if (caption.rfind("Loading", 0) == 0) return "program";
  if (caption.rfind("Verifying", 0) == 0) return "verify";
  if (caption.rfind("Erasing", 0) == 0) return "erase";
  std::string phase;
  for (char c : caption) {
    if (c != '.') phase += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return phase;
}

Reporter::Reporter(OutputMode mode, std::FILE* out) : mode_(mode), out_(out) {}

// Takes no lock itself: every caller already holds lock_. The flush after each write keeps this
// stream in step with standard error.
void Reporter::Write(const std::string& text) {
  // Nothing follows the result (a timeout's result may come first).
  if (resultWritten_) return;
  std::fputs(text.c_str(), out_);
  std::fflush(out_);
}

void Reporter::SetConsoleFlush(std::function<void()> flush) { consoleFlush_ = std::move(flush); }

void Reporter::FlushConsole() {
  if (consoleFlush_) consoleFlush_();
}

// FlushConsole runs before lock_ is taken: lock_ is not recursive, and Console and Messages take
// it as well.
void Reporter::Line(const std::string& text) {
  if (mode_ == OutputMode::kJson) return;
  FlushConsole();
  std::lock_guard<std::mutex> hold(lock_);
  Write(text + "\n");
}

void Reporter::Notice(const std::string& text) {
  if (mode_ == OutputMode::kJson || mode_ == OutputMode::kQuiet) return;
  std::lock_guard<std::mutex> hold(lock_);
  std::fprintf(stderr, "morvid: %s\n", text.c_str());
  std::fflush(stderr);
}

// The replace handler turns bytes that are not valid UTF-8 into replacement characters instead of
// throwing.
void Reporter::Event(nlohmann::json event) {
  if (mode_ != OutputMode::kJson) return;
  std::lock_guard<std::mutex> hold(lock_);
  Write(event.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n");
}

// Elapsed time counts from the Reporter's construction, and only the first call writes anything.
// Outside JSON mode the stream gets at most a line end for an unfinished bar, and the error goes
// to standard error.
void Reporter::Result(const std::string& command, const Outcome& outcome, const nlohmann::json& data) {
  const auto elapsed =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_).count();
  std::lock_guard<std::mutex> hold(lock_);
  if (resultWritten_) return;
  if (mode_ == OutputMode::kJson && !pendingConsole_.empty()) {
    // A console text without its line end still comes before the result.
    Write(nlohmann::json({{"event", "message"}, {"text", pendingConsole_}})
              .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n");
    pendingConsole_.clear();
  }
  if (mode_ != OutputMode::kJson) {
    if (inProgress_ && mode_ == OutputMode::kTerminal) Write("\n");
    resultWritten_ = true;
    if (!outcome.ok()) std::fprintf(stderr, "morvid: %s\n", outcome.error.c_str());
    std::fflush(stderr);
    return;
  }
  nlohmann::json result = {{"event", "result"},
                           {"command", command},
                           {"status", StatusName(outcome.status)},
                           {"exit_code", static_cast<int>(outcome.status)},
                           {"elapsed_ms", elapsed}};
  if (!outcome.ok()) result["error"] = outcome.error;
  // Data members are merged last, so a key such as "status" in data replaces the standard one.
  for (const auto& [key, value] : data.items()) result[key] = value;
  Write(result.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n");
  resultWritten_ = true;
}

// In JSON mode the text becomes message events one whole line at a time; a partial line waits in
// pendingText_.
void Reporter::Text(const std::string& text) {
  if (mode_ == OutputMode::kQuiet) return;
  FlushConsole();
  if (mode_ != OutputMode::kJson) {
    std::lock_guard<std::mutex> hold(lock_);
    if (mode_ == OutputMode::kTerminal && inProgress_) {
      // The text takes the bar's line; the bar follows it.
      Write(std::string(kClearLine) + text);
      DrawBar();
      return;
    }
    Write(text);
    return;
  }
  Messages(&pendingText_, text);
}

// Lines are split while the lock is held and sent after it is released, because Event takes lock_
// itself. E.g. pending "ab" plus text "c\r\nd" sends the message "abc" and leaves "d".
void Reporter::Messages(std::string* pending, const std::string& text) {
  std::vector<std::string> lines;
  {
    std::lock_guard<std::mutex> hold(lock_);
    *pending += text;
    for (std::size_t end = pending->find('\n'); end != std::string::npos; end = pending->find('\n')) {
      std::string line = pending->substr(0, end);
      pending->erase(0, end + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
    }
  }
  for (const std::string& line : lines) Event({{"event", "message"}, {"text", line}});
}

// Outside JSON mode the text goes to standard error after platform::ForStandardError; with a bar
// showing, the bar's line on the output stream is cleared first and the bar is redrawn afterwards.
void Reporter::Console(const std::string& text) {
  if (mode_ == OutputMode::kQuiet || text.empty()) return;
  if (mode_ == OutputMode::kJson) {
    Messages(&pendingConsole_, text);
    return;
  }
  const std::string shown = platform::ForStandardError(text);
  std::lock_guard<std::mutex> hold(lock_);
  if (mode_ == OutputMode::kTerminal && inProgress_) {
    // The text takes the bar's line; the bar follows it.
    Write(kClearLine);
    std::fputs(shown.c_str(), stderr);
    std::fflush(stderr);
    DrawBar();
    return;
  }
  std::fputs(shown.c_str(), stderr);
  std::fflush(stderr);
}

// Outside JSON mode a box goes to standard error even in quiet mode, without taking lock_.
void Reporter::Box(const std::string& caption, const std::string& text, bool isError) {
  FlushConsole();
  if (mode_ == OutputMode::kJson) {
    Event({{"event", "box"}, {"caption", caption}, {"text", text}, {"error", isError}});
    return;
  }
  std::fprintf(stderr, "[%s] %s\n", caption.c_str(), text.c_str());
}

// Redraws the whole bar after a carriage return: the phase padded to eight columns, 30 cells and
// the percentage. At 50% the cells are 50 * 30 / 100 = 15 '#' and 15 '.'.
void Reporter::DrawBar() {
  const int filled = static_cast<int>(percent_ * kBarWidth / kFullPercent);
  std::string bar = "\r" + phase_ + std::string(phase_.size() < 8 ? 8 - phase_.size() : 0, ' ') + " [";
  bar += std::string(static_cast<std::size_t>(filled), '#') + std::string(static_cast<std::size_t>(kBarWidth - filled), '.');
  char tail[16];
  std::snprintf(tail, sizeof tail, "] %3u%%", percent_);
  Write(bar + tail);
}

// The event is sent before lock_ is taken, since Event locks it; Event does nothing outside JSON
// mode.
void Reporter::ProgressStart(const std::string& caption) {
  phase_ = PhaseOfCaption(caption);
  percent_ = 0;
  inProgress_ = true;
  Event({{"event", "progress"}, {"phase", phase_}, {"percent", 0}});
  std::lock_guard<std::mutex> hold(lock_);
  if (mode_ == OutputMode::kTerminal) DrawBar();
}

// A repeat of the current value is skipped; a value above 100 is stored as 100.
void Reporter::ProgressPosition(uint32_t percent) {
  if (!inProgress_ || percent == percent_) return;
  percent_ = percent > kFullPercent ? kFullPercent : percent;
  Event({{"event", "progress"}, {"phase", phase_}, {"percent", percent_}});
  std::lock_guard<std::mutex> hold(lock_);
  if (mode_ == OutputMode::kTerminal) DrawBar();
}

// A terminal ends the bar's line, plain mode writes one summary line such as "program 100%", quiet
// mode writes nothing, and JSON mode writes only the phase_end event.
void Reporter::ProgressEnd() {
  if (!inProgress_) return;
  inProgress_ = false;
  Event({{"event", "phase_end"}, {"phase", phase_}, {"percent", percent_}});
  std::lock_guard<std::mutex> hold(lock_);
  if (mode_ == OutputMode::kTerminal) {
    Write("\n");
  } else if (mode_ == OutputMode::kPlain) {
    Write(phase_ + " " + std::to_string(percent_) + "%\n");
  }
}

// A line end is added only when the line lacks one, so each command shows on its own line.
void Reporter::HostCommand(const std::string& line) {
  if (mode_ == OutputMode::kQuiet) return;
  FlushConsole();
  if (mode_ == OutputMode::kJson) {
    Event({{"event", "host_command"}, {"text", line}});
    return;
  }
  std::lock_guard<std::mutex> hold(lock_);
  Write("host command: " + line + (line.empty() || line.back() != '\n' ? "\n" : ""));
}

}  // namespace morvid::cli
