#include "flash/GangFolder.h"

#include <charconv>
#include <system_error>

namespace morvid::cli {
namespace {

constexpr char kPrefix[] = "morvid-all-";

// A decimal number of at least one digit filling `text` exactly.
template <typename Number>
bool WholeNumber(std::string_view text, Number* value) {
  if (text.empty()) return false;
  const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), *value, 10);
  return status == std::errc() && end == text.data() + text.size();
}

}  // namespace

std::string GangFolderName(uint32_t processId, uint64_t ticks) {
  return kPrefix + std::to_string(processId) + "-" + std::to_string(ticks);
}

bool GangFolderOwner(const std::string& name, uint32_t* processId) {
  const std::string_view prefix(kPrefix);
  if (name.compare(0, prefix.size(), prefix) != 0) return false;
  const std::string_view rest = std::string_view(name).substr(prefix.size());
  const std::size_t dash = rest.find('-');
  if (dash == std::string_view::npos) return false;
  uint32_t owner = 0;
  uint64_t ticks = 0;
  // from_chars takes no sign, so "-5" and "+5" are no numbers here.
  if (!WholeNumber(rest.substr(0, dash), &owner) || !WholeNumber(rest.substr(dash + 1), &ticks) || owner == 0) {
    return false;
  }
  *processId = owner;
  return true;
}

std::vector<std::filesystem::path> RemoveAbandonedGangFolders(const std::filesystem::path& parent,
                                                              const std::function<bool(uint32_t)>& alive) {
  namespace fs = std::filesystem;
  std::vector<fs::path> removed;
  std::error_code failure;
  fs::directory_iterator entries(parent, failure);
  if (failure) return removed;
  // Collected first: removing entries while iterating may skip or repeat some.
  std::vector<fs::path> abandoned;
  for (const fs::directory_entry& entry : entries) {
    uint32_t owner = 0;
    if (!GangFolderOwner(entry.path().filename().string(), &owner)) continue;
    // A link is never followed: only a real folder is a gang's.
    if (!entry.is_directory(failure) || entry.is_symlink(failure) || alive(owner)) continue;
    abandoned.push_back(entry.path());
  }
  for (const fs::path& folder : abandoned) {
    fs::remove_all(folder, failure);
    if (!failure) removed.push_back(folder);
  }
  return removed;
}

}  // namespace morvid::cli
