#include "IniLineRules.h"

namespace fileutil {
namespace {

// CR and LF end a line (a lone CR too, for readers in text mode elsewhere);
// 0x1A ends a text file read in text mode on Windows.
constexpr std::string_view kLineBreaks = "\r\n\x1a";
constexpr std::string_view kBlanks = " \t";

bool HoldsLineBreak(std::string_view text) { return text.find_first_of(kLineBreaks) != std::string_view::npos; }

bool HasOuterBlank(std::string_view text) {
  return !text.empty() && (kBlanks.find(text.front()) != std::string_view::npos ||
                           kBlanks.find(text.back()) != std::string_view::npos);
}

}  // namespace

bool IsWritableSectionName(std::string_view name) {
  return !name.empty() && !HoldsLineBreak(name) && name.front() != '[' && name.back() != ']';
}

bool IsWritableKeyLine(std::string_view key, std::string_view value) {
  if (key.empty() || HoldsLineBreak(key) || HasOuterBlank(key)) return false;
  if (key.find('=') != std::string_view::npos || key.front() == ';') return false;
  if (HoldsLineBreak(value) || HasOuterBlank(value)) return false;
  const bool looksLikeHeader = key.front() == '[' && !value.empty() && value.back() == ']';
  return !looksLikeHeader;
}

}  // namespace fileutil
