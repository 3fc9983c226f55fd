#include "TypeChain.h"

#include <optional>
#include <vector>

#include "RecordText.h"

namespace sdccsymbols {

namespace {

constexpr uint32_t kGenericPointerSize = 3;
constexpr uint32_t kWidePointerSize = 2;    // code and xdata
constexpr uint32_t kNarrowPointerSize = 1;  // data, idata, pdata
constexpr uint32_t kBitsPerByte = 8;

uint32_t PointerSize(Space space) {
  switch (space) {
    case Space::kGeneric: return kGenericPointerSize;
    case Space::kCode:
    case Space::kExternalRam: return kWidePointerSize;
    default: return kNarrowPointerSize;
  }
}

// A base type item ("SI", "STpoint", "SB3$2"); empty when unknown.
std::optional<Type> ParseBase(std::string_view item, bool isSigned) {
  if (item.size() < 2 || item[0] != 'S') return std::nullopt;
  Type type;
  type.isSigned = isSigned;
  const std::string_view rest = item.substr(2);
  const auto simple = [&](TypeKind kind, uint32_t size) -> std::optional<Type> {
    if (!rest.empty()) return std::nullopt;
    type.kind = kind;
    type.size = size;
    return type;
  };
  switch (item[1]) {
    case 'C': return simple(TypeKind::kChar, 1);
    case 'S': return simple(TypeKind::kShort, 2);
    case 'I': return simple(TypeKind::kInt, 2);
    case 'L': return simple(TypeKind::kLong, 4);
    case 'F': return simple(TypeKind::kFloat, 4);
    case 'V': return simple(TypeKind::kVoid, 0);
    case 'X': return simple(TypeKind::kSbit, 1);
    case 'T':
      if (rest.empty()) return std::nullopt;
      type.kind = TypeKind::kStruct;
      type.structName = std::string(rest);
      return type;
    case 'B': {
      const std::vector<std::string_view> fields = Split(rest, '$');
      if (fields.size() != 2) return std::nullopt;
      const std::optional<uint32_t> offset = ParseDecimal(fields[0]);
      const std::optional<uint32_t> width = ParseDecimal(fields[1]);
      // Bit-fields of SDCC live in one byte or word: offset and width in 0..32.
      constexpr uint32_t kMaxBits = 32;
      if (!offset || !width || *width == 0 || *offset + *width > kMaxBits) return std::nullopt;
      type.kind = TypeKind::kBitField;
      type.bitOffset = static_cast<uint8_t>(*offset);
      type.bitWidth = static_cast<uint8_t>(*width);
      type.size = (*offset + *width + kBitsPerByte - 1) / kBitsPerByte;
      return type;
    }
    default: return std::nullopt;
  }
}

// A declarator item ("DA8d", "DG", "DF") wrapped around target.
std::optional<Type> ParseDeclarator(std::string_view item, const Type* target) {
  if (item.size() < 2 || item[0] != 'D') return std::nullopt;
  Type type;
  type.target = target;
  if (item[1] == 'A') {
    std::string_view count = item.substr(2);
    if (!count.empty() && count.back() == 'd') count.remove_suffix(1);
    const std::optional<uint32_t> elements = ParseDecimal(count);
    if (!elements) return std::nullopt;
    type.kind = TypeKind::kArray;
    type.count = *elements;
    const uint64_t bytes = static_cast<uint64_t>(*elements) * target->size;
    type.size = bytes > UINT32_MAX ? 0 : static_cast<uint32_t>(bytes);
    return type;
  }
  if (item.size() != 2) return std::nullopt;
  if (item[1] == 'F') {
    type.kind = TypeKind::kFunction;
    return type;
  }
  const Space space = PointerSpace(item[1]);
  if (space == Space::kUnknown) return std::nullopt;
  type.kind = TypeKind::kPointer;
  type.pointerSpace = space;
  type.size = PointerSize(space);
  return type;
}

}  // namespace

Space PointerSpace(char letter) {
  switch (letter) {
    case 'G': return Space::kGeneric;
    case 'C': return Space::kCode;
    case 'X': return Space::kExternalRam;
    case 'D': return Space::kInternalRam;
    case 'P': return Space::kPagedExternalRam;
    case 'I': return Space::kIndirectRam;
    default: return Space::kUnknown;
  }
}

const Type* ParseTypeChain(std::string_view text, std::deque<Type>& arena) {
  if (text.empty() || text.front() != '{') return nullptr;
  const size_t close = text.find('}');
  const size_t colon = text.rfind(':');
  if (close == std::string_view::npos || colon == std::string_view::npos || colon < close) return nullptr;
  const std::optional<uint32_t> size = ParseDecimal(text.substr(1, close - 1));
  const std::string_view sign = text.substr(colon + 1);
  if (!size || (sign != "S" && sign != "U")) return nullptr;
  const bool isSigned = sign == "S";
  const std::string_view chain = text.substr(close + 1, colon - close - 1);

  if (chain.empty()) {
    // C99 _Bool carries no type letters, only its size.
    Type boolean;
    boolean.kind = *size == 1 ? TypeKind::kBool : TypeKind::kUnknown;
    boolean.size = *size;
    return &arena.emplace_back(boolean);
  }
  const std::vector<std::string_view> items = Split(chain, ',');
  if (items.back().empty()) return nullptr;
  // Nodes innermost first. The base type closes the chain; a chain of
  // declarators alone points at void.
  std::vector<Type*> nodes;
  nodes.reserve(items.size() + 1);
  size_t declarators = items.size();
  if (items.back().front() == 'S') {
    const std::optional<Type> base = ParseBase(items.back(), isSigned);
    if (!base) return nullptr;
    nodes.push_back(&arena.emplace_back(*base));
    --declarators;
  } else {
    Type nothing;
    nothing.kind = TypeKind::kVoid;
    nodes.push_back(&arena.emplace_back(nothing));
  }
  for (size_t i = declarators; i-- > 0;) {
    const std::optional<Type> declarator = ParseDeclarator(items[i], nodes.back());
    if (!declarator) return nullptr;
    nodes.push_back(&arena.emplace_back(*declarator));
  }
  // The record's size is authoritative for the whole (long long is "SI" of 8);
  // an array's element size follows from it where the chain left it open.
  Type& outer = *nodes.back();
  outer.size = *size;
  for (size_t i = nodes.size() - 1; i > 0 && nodes[i]->kind == TypeKind::kArray && nodes[i]->count != 0; --i) {
    if (nodes[i]->size % nodes[i]->count == 0) nodes[i - 1]->size = nodes[i]->size / nodes[i]->count;
  }
  return &outer;
}

}  // namespace sdccsymbols
