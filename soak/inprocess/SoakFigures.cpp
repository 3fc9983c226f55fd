/*
 * Takes the process's figures and the file counts of two folders at a cycle's end, lists a
 * folder's files, and turns each difference between a baseline snapshot and the end snapshot into
 * one line of text. Folders are walked with error codes instead of exceptions, so a folder that is
 * missing or unreadable gives a partial or zero count rather than stopping the soak.
 */
#include "SoakFigures.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "morvid/platform/process_figures.h"

namespace morvid::soak {
namespace {

namespace fs = std::filesystem;

uint64_t CountFiles(const std::string& folder) {
  std::error_code failure;
  uint64_t count = 0;
  // Any error ends the walk, whether from opening the folder, stepping on or is_directory below.
  // The files counted so far are returned, so a missing folder counts 0.
  for (fs::recursive_directory_iterator it(folder, failure), end; !failure && it != end; it.increment(failure)) {
    if (!it->is_directory(failure)) ++count;
  }
  return count;
}

// Example: Growth("threads", 5, 6, 100) gives "threads changed: 5 at cycle 100, 6 at the end".
std::string Growth(const char* what, uint64_t before, uint64_t after, uint64_t cycle) {
  return std::string(what) + " changed: " + std::to_string(before) + " at cycle " + std::to_string(cycle) + ", " +
         std::to_string(after) + " at the end";
}

}  // namespace

Snapshot TakeSnapshot(uint64_t cycle, const std::string& temporaryFolder, const std::string& projectFolder) {
  Snapshot snapshot;
  snapshot.cycle = cycle;
  const platform::ProcessFigures figures = platform::CurrentProcessFigures();
  snapshot.residentBytes = figures.residentBytes;
  snapshot.openHandles = figures.openHandles;
  snapshot.threads = figures.threads;
  snapshot.temporaryFiles = CountFiles(temporaryFolder);
  snapshot.projectFiles = CountFiles(projectFolder);
  return snapshot;
}

std::vector<std::string> ListFiles(const std::string& folder) {
  std::vector<std::string> files;
  std::error_code failure;
  for (fs::recursive_directory_iterator it(folder, failure), end; !failure && it != end; it.increment(failure)) {
    // Paths are made relative to the folder and written with forward slashes, so the sorted list
    // reads alike across platforms. A failing relative() also ends the walk.
    if (!it->is_directory(failure)) files.push_back(fs::relative(it->path(), folder, failure).generic_string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<std::string> CompareWithBaseline(const Snapshot& baseline, const Snapshot& end,
                                             uint64_t rssGrowthLimitBytes) {
  std::vector<std::string> findings;
  if (end.openHandles != baseline.openHandles) {
    findings.push_back(Growth("open descriptors/handles", baseline.openHandles, end.openHandles, baseline.cycle));
  }
  if (end.threads != baseline.threads) {
    findings.push_back(Growth("threads", baseline.threads, end.threads, baseline.cycle));
  }
  if (end.temporaryFiles != baseline.temporaryFiles) {
    findings.push_back(
        Growth("files in the temporary folder", baseline.temporaryFiles, end.temporaryFiles, baseline.cycle));
  }
  if (end.projectFiles != baseline.projectFiles) {
    findings.push_back(Growth("files in the project folder", baseline.projectFiles, end.projectFiles, baseline.cycle));
  }
  // Unlike the exact counts, memory only fails above baseline plus bound. With 8192 KB allowed and
  // 40000 KB at baseline, 48193 KB at the end is reported as growth of 8193 KB.
  if (rssGrowthLimitBytes != 0 && end.residentBytes > baseline.residentBytes + rssGrowthLimitBytes) {
    findings.push_back("resident memory grew by " +
                       std::to_string((end.residentBytes - baseline.residentBytes) / 1024) + " KB from cycle " +
                       std::to_string(baseline.cycle) + " to the end, above the bound of " +
                       std::to_string(rssGrowthLimitBytes / 1024) + " KB");
  }
  return findings;
}

}  // namespace morvid::soak
