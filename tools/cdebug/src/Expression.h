// The C expressions the evaluator takes: names, integer, character and
// floating literals, raw addresses (SPACE:ADDR), member access (. and ->),
// indexing, unary *, & and -, parentheses, and one comparison at the top
// (== != < > <= >=).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace morvid::cdebug {

struct Node {
  enum class Kind {
    kName, kInteger, kReal, kRawAddress, kMember, kArrow, kIndex, kDeref, kAddressOf, kNegate, kCompare
  };
  Kind kind = Kind::kInteger;
  std::string text;     // names, members, comparison operators
  int64_t integer = 0;  // literals; raw addresses: the address
  double real = 0;
  uint8_t space = 0;    // raw addresses: the host space byte
  std::unique_ptr<Node> left, right;
};

// Null with the reason when the text is not such an expression.
std::unique_ptr<Node> ParseExpression(std::string_view text, std::string* error);

}  // namespace morvid::cdebug
