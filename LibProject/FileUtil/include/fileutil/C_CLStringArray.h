// The maker library's ordered string list. The virtual operations keep the
// library's slot order: size, add, get, remove all, find, destructor, find
// ignoring case.
#pragma once
#include <vector>

#include "fileutil/C_CLString.h"

class C_CLStringArray {
 public:
  C_CLStringArray() = default;
  C_CLStringArray(const C_CLStringArray&) = default;
  C_CLStringArray& operator=(const C_CLStringArray&) = default;

  virtual int GetSize() const;
  // Appends the text and returns its index (size - 1).
  virtual int Add(const char* text);
  // Throws std::out_of_range("invalid vector<T> subscript") for an index
  // outside the list.
  virtual const char* GetAt(int index) const;
  virtual void RemoveAll();
  // First entry equal to the text (case-sensitive), or -1.
  virtual int Find(const char* text) const;
  virtual ~C_CLStringArray();
  // First entry equal to the text ignoring case, or -1.
  virtual int FindNoCase(const char* text) const;

  // Entry i for modification; same range check as GetAt.
  C_CLString& ElementAt(int index);
  const C_CLString& ElementAt(int index) const;

 private:
  std::vector<C_CLString> m_items;
};
