// The maker library's 8-bit string. Text is handled as bytes (ANSI code page);
// case-insensitive comparison folds ASCII letters only.
#pragma once
#include <string>
#include <string_view>

class C_CLString {
 public:
  C_CLString() = default;
  C_CLString(const char* text) : m_text(text ? text : "") {}  // NOLINT: implicit by design
  C_CLString(std::string text) : m_text(std::move(text)) {}    // NOLINT
  C_CLString(std::string_view text) : m_text(text) {}          // NOLINT

  const char* c_str() const { return m_text.c_str(); }
  operator const char*() const { return m_text.c_str(); }  // NOLINT: the maker API passes text as const char*
  int GetLength() const { return static_cast<int>(m_text.size()); }
  bool IsEmpty() const { return m_text.empty(); }
  void Empty() { m_text.clear(); }

  const std::string& str() const { return m_text; }
  std::string& str() { return m_text; }

  C_CLString& operator=(const char* text) {
    m_text = text ? text : "";
    return *this;
  }
  C_CLString& operator+=(std::string_view text) {
    m_text.append(text);
    return *this;
  }

  // 0 when equal; negative / positive like strcmp.
  int Compare(const char* text) const;
  int CompareNoCase(const char* text) const;

  friend bool operator==(const C_CLString& a, const C_CLString& b) { return a.m_text == b.m_text; }
  friend bool operator==(const C_CLString& a, const char* b) { return a.Compare(b) == 0; }

 private:
  std::string m_text;
};

// ASCII case-insensitive comparison of two texts (null counts as empty).
int CompareNoCase(std::string_view a, std::string_view b);
bool EqualsNoCase(std::string_view a, std::string_view b);
