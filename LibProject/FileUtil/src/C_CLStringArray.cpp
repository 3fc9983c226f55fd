/*
 * Wraps a vector of C_CLString. GetAt goes through ElementAt, so every read by index shares one
 * range check, which throws instead of reading outside the list. Find and FindNoCase scan from the
 * front, so for duplicate entries only the first is ever reported.
 */
#include "fileutil/C_CLStringArray.h"

#include <stdexcept>

namespace {

// The text the maker library's containers raise for a bad index.
constexpr const char kSubscriptError[] = "invalid vector<T> subscript";

}  // namespace

C_CLStringArray::~C_CLStringArray() = default;

int C_CLStringArray::GetSize() const { return static_cast<int>(m_items.size()); }

// A null text is stored as empty by the C_CLString constructor.
int C_CLStringArray::Add(const char* text) {
  m_items.emplace_back(text);
  return static_cast<int>(m_items.size()) - 1;
}

const char* C_CLStringArray::GetAt(int index) const { return ElementAt(index).c_str(); }

void C_CLStringArray::RemoveAll() { m_items.clear(); }

int C_CLStringArray::Find(const char* text) const {
  for (size_t i = 0; i < m_items.size(); ++i) {
    if (m_items[i].Compare(text) == 0) return static_cast<int>(i);
  }
  return -1;
}

int C_CLStringArray::FindNoCase(const char* text) const {
  for (size_t i = 0; i < m_items.size(); ++i) {
    if (m_items[i].CompareNoCase(text) == 0) return static_cast<int>(i);
  }
  return -1;
}

// The sign test must come before the cast to size_t, which would turn a negative index into a huge
// one.
C_CLString& C_CLStringArray::ElementAt(int index) {
  if (index < 0 || static_cast<size_t>(index) >= m_items.size()) throw std::out_of_range(kSubscriptError);
  return m_items[static_cast<size_t>(index)];
}

const C_CLString& C_CLStringArray::ElementAt(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= m_items.size()) throw std::out_of_range(kSubscriptError);
  return m_items[static_cast<size_t>(index)];
}
