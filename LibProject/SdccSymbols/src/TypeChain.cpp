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
  // Items are read from the last one back: the base type closes the chain,
  // each declarator wraps the node made before it. Nodes go to the back of
  // the arena innermost first, so the chain is the arena's tail from first.
  const size_t first = arena.size();
  std::string_view rest = chain;
  bool more = true;
  const auto takeLast = [&]() {
    const size_t comma = rest.rfind(',');
    const std::string_view item = comma == std::string_view::npos ? rest : rest.substr(comma + 1);
    more = comma != std::string_view::npos;
    rest = rest.substr(0, more ? comma : 0);
    return item;
  };
  const std::string_view last = takeLast();
  if (last.empty()) return nullptr;
  // A chain of declarators alone points at void.
  if (last.front() == 'S') {
    const std::optional<Type> base = ParseBase(last, isSigned);
    if (!base) return nullptr;
    arena.push_back(*base);
  } else {
    Type nothing;
    nothing.kind = TypeKind::kVoid;
    arena.push_back(nothing);
    // The last item is a declarator too: read the chain again from its end.
    more = true;
    rest = chain;
  }
  while (more) {
    const std::optional<Type> declarator = ParseDeclarator(takeLast(), &arena.back());
    if (!declarator) return nullptr;
    arena.push_back(*declarator);
  }
  // The record's size is authoritative for the whole (long long is "SI" of 8);
  // an array's element size follows from it where the chain left it open.
  Type& outer = arena.back();
  outer.size = *size;
  for (size_t i = arena.size() - 1; i > first && arena[i].kind == TypeKind::kArray && arena[i].count != 0; --i) {
    if (arena[i].size % arena[i].count == 0) arena[i - 1].size = arena[i].size / arena[i].count;
  }
  return &outer;
}

}  // namespace sdccsymbols
