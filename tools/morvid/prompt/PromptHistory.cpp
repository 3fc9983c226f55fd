/*
 * Keeps the debug prompt's history file. Load reads the non-blank lines and keeps the newest
 * `bound_`. Add appends one line, drops the oldest when over the bound, and rewrites the whole
 * file through Save every time.
 */
#include "prompt/PromptHistory.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <system_error>

#include "system/CacheFolder.h"

namespace morvid::cli {
namespace {

// Empty lines and lines of only spaces, tabs and carriage returns count as blank.
bool Blank(const std::string& line) { return line.find_first_not_of(" \t\r") == std::string::npos; }

}  // namespace

PromptHistory::PromptHistory(std::string path, std::size_t bound) : path_(std::move(path)), bound_(bound) {}

void PromptHistory::Load() {
  lines_.clear();
  std::ifstream file(path_);
  for (std::string line; std::getline(file, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!Blank(line)) lines_.push_back(line);
  }
  // For example, 600 lines with a bound of 500 erase the first 100, keeping the newest 500.
  if (lines_.size() > bound_) lines_.erase(lines_.begin(), lines_.end() - static_cast<std::ptrdiff_t>(bound_));
}

bool PromptHistory::Add(const std::string& line) {
  // A bound of 0 keeps nothing, and only an immediate repeat of the newest line is skipped; older
  // duplicates are kept.
  if (Blank(line) || bound_ == 0 || (!lines_.empty() && lines_.back() == line)) return false;
  lines_.push_back(line);
  // Each Add grows the list by one, so removing one oldest line is enough.
  if (lines_.size() > bound_) lines_.erase(lines_.begin());
  Save();
  return true;
}

void PromptHistory::Save() const {
  // Written whole under a temporary name of its own and renamed, so that a
  // second session writing at the same time leaves one complete file.
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path path(path_);
  // Errors here are caught in `error` rather than thrown, and the write below is still tried.
  if (path.has_parent_path()) fs::create_directories(path.parent_path(), error);
  // A random suffix gives each writer its own temporary file.
  const fs::path temporary = path.string() + "." + std::to_string(std::random_device{}()) + ".tmp";
  {
    std::ofstream file(temporary, std::ios::trunc);
    for (const std::string& line : lines_) file << line << '\n';
    if (!file) return;
  }
  fs::rename(temporary, path, error);
  // When the rename fails, the temporary file is removed and the history file is unchanged.
  if (error) fs::remove(temporary, error);
}

std::string DefaultHistoryPath() { return (std::filesystem::path(CacheFolder()) / "history").string(); }

}  // namespace morvid::cli
