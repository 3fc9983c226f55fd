/*
 * Renders types as C declarations. Each space has a printable name and each base type a C
 * spelling, and Describe walks a Type's target chain from the outside in, wrapping the declared
 * text in each pointer, array and function node's syntax. Struct members are found by a linear
 * search.
 */
#include "sdccsymbols/Types.h"

namespace sdccsymbols {

const char* SpaceName(Space space) {
  switch (space) {
    case Space::kNone: return "none";
    case Space::kInternalRam: return "data";
    case Space::kIndirectRam: return "idata";
    case Space::kExternalRam: return "xdata";
    case Space::kPagedExternalRam: return "pdata";
    case Space::kCode: return "code";
    case Space::kBit: return "bit";
    case Space::kSfr: return "sfr";
    case Space::kSbit: return "sbit";
    case Space::kRegisters: return "registers";
    case Space::kInternalStack: return "stack";
    case Space::kExternalStack: return "xstack";
    case Space::kGeneric: return "generic";
    case Space::kUnknown: break;
  }
  // kUnknown, and any value outside the enum, reads "unknown".
  return "unknown";
}

namespace {

// The name of a base type, or empty for declarators.
std::string BaseName(const Type& type) {
  const std::string sign = type.isSigned ? "" : "unsigned ";
  switch (type.kind) {
    case TypeKind::kVoid: return "void";
    case TypeKind::kBool: return "_Bool";
    case TypeKind::kChar: return type.isSigned ? "signed char" : "unsigned char";
    case TypeKind::kShort: return sign + "short";
    // Only short, int, long and bit-fields take the unsigned prefix, and an int of size 8 is
    // spelled long long.
    case TypeKind::kInt: return sign + (type.size == 8 ? "long long" : "int");
    case TypeKind::kLong: return sign + "long";
    case TypeKind::kFloat: return "float";
    case TypeKind::kBitField:
      // A one-bit field at offset 0 prints "__bit"; an unsigned field of width 3 prints "unsigned
      // int :3".
      return type.bitWidth == 1 && type.bitOffset == 0 ? "__bit" : sign + "int :" + std::to_string(type.bitWidth);
    case TypeKind::kSbit: return "__sbit";
    case TypeKind::kStruct: return "struct " + type.structName;
    case TypeKind::kUnknown: return "?";
    default: return {};
  }
}

std::string PointerQualifier(Space space) {
  // Gives "__xdata " for an xdata pointer, and nothing for a generic one.
  return space == Space::kGeneric ? std::string() : std::string("__") + SpaceName(space) + " ";
}

// C's inside-out declarator syntax: suffix declarators bind tighter than '*'.
std::string Declare(const Type* type, std::string inner, int depth) {
  constexpr int kMaxDepth = 64;
  // A null target, or a chain deeper than 64, prints "?" in place of the rest, which also ends a
  // chain that loops.
  if (type == nullptr || depth > kMaxDepth) return "?" + inner;
  switch (type->kind) {
    case TypeKind::kPointer: {
      const TypeKind next = type->target ? type->target->kind : TypeKind::kVoid;
      std::string pointer = "*" + inner;
      // For an xdata pointer to an array of 4 int, "*" becomes "(*)", the array adds "[4]", the
      // base gives "int (*)[4]" and the qualifier makes "__xdata int (*)[4]".
      if (next == TypeKind::kArray || next == TypeKind::kFunction) pointer = "(" + pointer + ")";
      // The qualifier names the space the pointed-to object lives in.
      std::string declared = Declare(type->target, pointer, depth + 1);
      return PointerQualifier(type->pointerSpace) + declared;
    }
    case TypeKind::kArray:
      return Declare(type->target, inner + "[" + std::to_string(type->count) + "]", depth + 1);
    case TypeKind::kFunction:
      return Declare(type->target, inner + "()", depth + 1);
    default: {
      std::string base = BaseName(*type);
      return inner.empty() ? base : base + " " + inner;
    }
  }
}

}  // namespace

std::string Type::Describe() const { return Declare(this, "", 0); }

const Member* StructType::FindMember(std::string_view memberName) const {
  for (const Member& member : members) {
    if (member.name == memberName) return &member;
  }
  return nullptr;
}

}  // namespace sdccsymbols
