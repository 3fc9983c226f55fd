// Texts the host keeps inline in its records are read with a bound: a copy
// that always ends with a terminator, however the host filled the field.
#pragma once
#include <cstddef>
#include <cstring>

namespace morvid {

template <size_t N>
struct BoundedText {
  char text[N + 1] = {};
  explicit BoundedText(const char (&field)[N]) {
    std::memcpy(text, field, N);
    text[N] = '\0';
  }
  const char* c_str() const { return text; }
};

}  // namespace morvid
