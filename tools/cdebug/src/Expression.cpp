/*
 * Parses debugger expression text into a Node tree by recursive descent: Comparison over Unary
 * over Postfix over Primary, with Number and Character reading literals. Each level skips
 * whitespace through Take and returns null on failure, while error_ keeps the first reason, which
 * Whole hands back. Only one comparison is allowed at the top, so "a < b < c" ends in an
 * unexpected-text error.
 */
#include "Expression.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>

#include "cdebug/TargetMemory.h"

namespace morvid::cdebug {
namespace {

struct SpaceWord {
  const char* name;
  uint8_t space;
};
// Prefixes of the raw-address form, as in xdata:0x1234.
constexpr SpaceWord kSpaceWords[] = {{"code", kSpaceCode},   {"data", kSpaceData},   {"idata", kSpaceIdata},
                                     {"xdata", kSpaceXdata}, {"pdata", kSpacePdata}};

// Two-character operators come first so that "<=" is not taken as "<" followed by "=".
constexpr const char* kComparisons[] = {"==", "!=", "<=", ">=", "<", ">"};

bool IsNameStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0 || c == '_'; }
bool IsNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  std::unique_ptr<Node> Whole(std::string* error) {
    std::unique_ptr<Node> node = Comparison();
    Skip();
    // Succeeds only when the whole text has been consumed.
    if (node != nullptr && pos_ != text_.size()) Fail("unexpected '" + std::string(text_.substr(pos_)) + "'");
    if (!error_.empty()) {
      *error = error_;
      return nullptr;
    }
    return node;
  }

 private:
  void Skip() {
    while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_])) != 0) ++pos_;
  }
  // Consumes the token only when it matches after whitespace.
  bool Take(std::string_view token) {
    Skip();
    if (text_.substr(pos_, token.size()) != token) return false;
    pos_ += token.size();
    return true;
  }
  std::unique_ptr<Node> Fail(std::string why) {
    if (error_.empty()) error_ = std::move(why);
    return nullptr;
  }
  static std::unique_ptr<Node> Make(Node::Kind kind, std::unique_ptr<Node> left = nullptr,
                                    std::unique_ptr<Node> right = nullptr) {
    auto node = std::make_unique<Node>();
    node->kind = kind;
    node->left = std::move(left);
    node->right = std::move(right);
    return node;
  }

  std::unique_ptr<Node> Comparison() {
    std::unique_ptr<Node> left = Unary();
    if (left == nullptr) return nullptr;
    for (const char* op : kComparisons) {
      if (!Take(op)) continue;
      std::unique_ptr<Node> right = Unary();
      if (right == nullptr) return nullptr;
      auto node = Make(Node::Kind::kCompare, std::move(left), std::move(right));
      node->text = op;
      return node;
    }
    return left;
  }

  std::unique_ptr<Node> Unary() {
    Skip();
    // Prefix operators recurse, so "-*p" negates the dereference of p.
    if (Take("*")) return Wrap(Node::Kind::kDeref);
    if (Take("&")) return Wrap(Node::Kind::kAddressOf);
    if (Take("-")) return Wrap(Node::Kind::kNegate);
    return Postfix();
  }
  std::unique_ptr<Node> Wrap(Node::Kind kind) {
    std::unique_ptr<Node> inner = Unary();
    return inner == nullptr ? nullptr : Make(kind, std::move(inner));
  }

  // Chains selectors left to right, as in a.b[i]->c; an index is a full expression, comparisons
  // included.
  std::unique_ptr<Node> Postfix() {
    std::unique_ptr<Node> node = Primary();
    while (node != nullptr) {
      if (Take("->")) {
        node = Member(Node::Kind::kArrow, std::move(node));
      } else if (Take(".")) {
        node = Member(Node::Kind::kMember, std::move(node));
      } else if (Take("[")) {
        std::unique_ptr<Node> index = Comparison();
        if (index == nullptr) return nullptr;
        if (!Take("]")) return Fail("missing ']'");
        node = Make(Node::Kind::kIndex, std::move(node), std::move(index));
      } else {
        break;
      }
    }
    return node;
  }
  std::unique_ptr<Node> Member(Node::Kind kind, std::unique_ptr<Node> of) {
    Skip();
    std::string name = Name();
    if (name.empty()) return Fail("a member name must follow '.' or '->'");
    auto node = Make(kind, std::move(of));
    node->text = std::move(name);
    return node;
  }

  std::string Name() {
    if (pos_ >= text_.size() || !IsNameStart(text_[pos_])) return {};
    const std::size_t start = pos_;
    while (pos_ < text_.size() && IsNameChar(text_[pos_])) ++pos_;
    return std::string(text_.substr(start, pos_ - start));
  }

  std::unique_ptr<Node> Primary() {
    Skip();
    if (pos_ >= text_.size()) return Fail("an expression is missing");
    if (Take("(")) {
      std::unique_ptr<Node> inner = Comparison();
      if (inner == nullptr) return nullptr;
      if (!Take(")")) return Fail("missing ')'");
      return inner;
    }
    if (text_[pos_] == '\'') return Character();
    // A leading '.' starts a number such as .5.
    if (std::isdigit(static_cast<unsigned char>(text_[pos_])) != 0 || text_[pos_] == '.') return Number();
    const std::size_t start = pos_;
    std::string name = Name();
    if (name.empty()) return Fail("unexpected '" + std::string(text_.substr(pos_)) + "'");
    // A name followed by ':' must be a space word and an integer from 0 to 0xffff: "xdata:0x10"
    // becomes a raw address, "xdata:1.5" fails.
    if (Take(":")) {
      for (const SpaceWord& word : kSpaceWords) {
        if (name != word.name) continue;
        Skip();
        std::unique_ptr<Node> address = Number();
        if (address == nullptr) return nullptr;
        if (address->kind != Node::Kind::kInteger || address->integer < 0 || address->integer > 0xFFFF) {
          return Fail("bad address in '" + std::string(text_.substr(start, pos_ - start)) + "' (0 to 0xffff)");
        }
        address->kind = Node::Kind::kRawAddress;
        address->space = word.space;
        return address;
      }
      return Fail("'" + name + ":' names no memory space (code, data, idata, xdata, pdata)");
    }
    auto node = Make(Node::Kind::kName);
    node->text = std::move(name);
    return node;
  }

  std::unique_ptr<Node> Number() {
    const char* begin = text_.data() + pos_;
    const std::string rest(text_.substr(pos_));
    char* end = nullptr;
    auto node = Make(Node::Kind::kInteger);
    const bool hex = rest.size() > 1 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X');
    std::size_t digits = 0;
    // A real when '.', 'e' or 'E' comes before the first character that cannot be part of a
    // number: "1.5" and "1e3" are reals, but in "12 == 1.5" the space comes first, so 12 is an
    // integer.
    if (!hex && rest.find_first_of(".eE") < rest.find_first_not_of("0123456789.eE+-")) {
      node->kind = Node::Kind::kReal;
      node->real = std::strtod(rest.c_str(), &end);
    } else {
      // strtoull reports overflow only through errno, so errno is cleared first.
      errno = 0;
      node->integer = static_cast<int64_t>(std::strtoull(rest.c_str(), &end, hex ? 16 : 10));
      if (errno != 0) return Fail("number out of range: " + rest);
    }
    digits = static_cast<std::size_t>(end - rest.c_str());
    // Rejects text that parses to nothing or runs straight into name characters, such as "12ab".
    if (digits == 0 || (pos_ + digits < text_.size() && IsNameChar(begin[digits]))) {
      return Fail("bad number '" + rest + "'");
    }
    pos_ += digits;
    return node;
  }

  std::unique_ptr<Node> Character() {
    ++pos_;  // the opening quote
    if (pos_ >= text_.size()) return Fail("unterminated character literal");
    // The literal 'A' gives 65.
    char c = text_[pos_++];
    if (c == '\\' && pos_ < text_.size()) {
      const char escaped = text_[pos_++];
      switch (escaped) {
        case 'n': c = '\n'; break;
        case 't': c = '\t'; break;
        case 'r': c = '\r'; break;
        case '0': c = '\0'; break;
        // Any other escape stands for the character itself, so '\'' is a quote and '\\' a
        // backslash.
        default: c = escaped; break;
      }
    }
    if (pos_ >= text_.size() || text_[pos_] != '\'') return Fail("unterminated character literal");
    ++pos_;
    auto node = Make(Node::Kind::kInteger);
    node->integer = static_cast<unsigned char>(c);
    return node;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  std::string error_;
};

}  // namespace

std::unique_ptr<Node> ParseExpression(std::string_view text, std::string* error) {
  return Parser(text).Whole(error);
}

}  // namespace morvid::cdebug
