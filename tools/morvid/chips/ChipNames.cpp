/*
 * Builds the chip table from the catalogue's chip codes, starting at code 1, and checks a typed
 * model name against it with case ignored. When nothing matches, the closest model within two
 * single-character edits (Levenshtein distance) goes into the error message as a suggestion.
 */
#include "chips/ChipNames.h"

#include <algorithm>
#include <cctype>

#include "chipconfig/ChipCatalogue.h"

namespace morvid::cli {
namespace {

// A name within this many single-character edits of a model is a near miss.
constexpr std::size_t kNearMissEdits = 2;

std::string Upper(const std::string& text) {
  std::string out = text;
  // The cast to unsigned char keeps bytes above 0x7F from reaching toupper as negative values.
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// Keeps a single row of the edit table; `diagonal` holds the previous row's value at j-1. For
// example, "TK7325" against "TK7235" gives 2 (two substitutions).
std::size_t EditDistance(const std::string& a, const std::string& b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

}  // namespace

std::vector<ChipRow> ChipTable() {
  std::vector<ChipRow> rows;
  for (int32_t code = 1; code < chipconfig::kChipCodeCount; ++code) {
    const chipconfig::ChipModel& model = chipconfig::ModelOf(code);
    rows.push_back({model.name, chipconfig::ImageSizeOf(code, false), chipconfig::ConfigByteAddressOf(code, false)});
  }
  return rows;
}

bool CheckChipName(const std::string& name, std::string* model, std::string* error) {
  const std::string wanted = Upper(name);
  std::string nearest;
  // Starts one past the limit, so only names within two edits are kept; the strict `<` keeps the
  // first of equally close names.
  std::size_t nearestDistance = kNearMissEdits + 1;
  for (const ChipRow& row : ChipTable()) {
    if (Upper(row.name) == wanted) {
      *model = row.name;
      return true;
    }
    // Both sides are upper-cased, so a difference in case never counts as an edit.
    const std::size_t distance = EditDistance(wanted, Upper(row.name));
    if (distance < nearestDistance) {
      nearestDistance = distance;
      nearest = row.name;
    }
  }
  *error = "unknown chip '" + name + "'";
  *error += nearest.empty() ? " (morvid chips lists them)" : "; did you mean " + nearest + "?";
  return false;
}

}  // namespace morvid::cli
