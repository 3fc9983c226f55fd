// The debug prompt's command history as kept between sessions: one command
// a line in a file, oldest first, at most a bound of lines (the oldest go
// first). Blank lines and a repeat of the newest command are not kept.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

namespace morvid::cli {

constexpr std::size_t kHistoryLines = 500;

class PromptHistory {
 public:
  explicit PromptHistory(std::string path, std::size_t bound = kHistoryLines);

  // Reads the file; a missing or unreadable file is an empty history.
  void Load();
  // Adds a command; true when it was kept. The file is written at once, so
  // a session that ends abruptly keeps what was typed.
  bool Add(const std::string& line);
  const std::vector<std::string>& Lines() const { return lines_; }
  const std::string& Path() const { return path_; }

 private:
  void Save() const;

  std::string path_;
  std::size_t bound_;
  std::vector<std::string> lines_;
};

// "history" in morvid's cache folder.
std::string DefaultHistoryPath();

}  // namespace morvid::cli
