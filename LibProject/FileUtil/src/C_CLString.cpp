/*
 * Implements the byte comparisons. A null argument counts as empty text, and the case-insensitive
 * form folds only A to Z, so bytes above 0x7F compare as they are.
 */
#include "fileutil/C_CLString.h"

#include <cstring>

namespace {

unsigned char FoldAscii(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

}  // namespace

int C_CLString::Compare(const char* text) const {
  return std::strcmp(m_text.c_str(), text ? text : "");
}

int C_CLString::CompareNoCase(const char* text) const {
  return ::CompareNoCase(m_text, text ? std::string_view(text) : std::string_view());
}

// The result is the difference of the first unequal folded bytes, for example "a" against "C"
// gives 'a' - 'c' = -2; a strict prefix sorts first.
int CompareNoCase(std::string_view a, std::string_view b) {
  const size_t common = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < common; ++i) {
    const int ca = FoldAscii(static_cast<unsigned char>(a[i]));
    const int cb = FoldAscii(static_cast<unsigned char>(b[i]));
    if (ca != cb) return ca - cb;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CompareNoCase(a, b) == 0;
}
