// A private folder for one fuzzing process, so that targets run side by side
// (or several jobs of one target) never share a file: its name carries the
// process id and a counter, and it is removed with its content when the
// process ends. Each run names its files with a run number and removes them
// when the run ends (ScratchFiles).
#pragma once
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace fuzz {

class ScratchDir {
 public:
  explicit ScratchDir(const std::string& target) {
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (unsigned attempt = 0;; ++attempt) {
      m_root = base / ("morvid-fuzz-" + target + "-" + std::to_string(::getpid()) + "-" + std::to_string(attempt));
      std::error_code error;
      if (std::filesystem::create_directory(m_root, error)) break;
      if (error) std::abort();  // no temporary folder to work in
    }
  }
  ~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(m_root, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& Root() const { return m_root; }
  // Names of this run's files: "<run>-<name>".
  std::string Path(std::uint64_t run, const std::string& name) const {
    return (m_root / (std::to_string(run) + "-" + name)).string();
  }
  // Number of entries in the folder.
  std::size_t EntryCount() const {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(m_root)) ++count;
    return count;
  }

 private:
  std::filesystem::path m_root;
};

// The files of one run; removed when the run ends.
class ScratchFiles {
 public:
  explicit ScratchFiles(const ScratchDir& dir) : m_dir(dir), m_run(NextRun()) {}
  ~ScratchFiles() {
    std::error_code ignored;
    for (const std::string& path : m_paths) std::filesystem::remove(path, ignored);
  }
  ScratchFiles(const ScratchFiles&) = delete;
  ScratchFiles& operator=(const ScratchFiles&) = delete;

  std::string Path(const std::string& name) {
    m_paths.push_back(m_dir.Path(m_run, name));
    return m_paths.back();
  }

 private:
  static std::uint64_t NextRun() {
    static std::uint64_t run = 0;
    return run++;
  }
  const ScratchDir& m_dir;
  std::uint64_t m_run;
  std::vector<std::string> m_paths;
};

}  // namespace fuzz
