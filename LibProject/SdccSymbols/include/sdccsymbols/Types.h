// C types as the debug file describes them: a chain of declarators (array,
// pointer, function) ending in a base type, plus the structs and unions the
// file defines with their members.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sdccsymbols {

// Where a variable lives, or where a pointer points.
enum class Space {
  kNone,              // functions, struct members, optimised-away variables
  kInternalRam,       // directly addressed data (00..7F)
  kIndirectRam,       // idata, reached through @R0/@R1 (00..FF)
  kExternalRam,       // xdata (MOVX @DPTR)
  kPagedExternalRam,  // pdata (MOVX @Ri, page in P2)
  kCode,              // code memory (functions, const tables)
  kBit,               // bit-addressable area
  kSfr,               // special function registers
  kSbit,              // addressable bits of SFRs
  kRegisters,         // R0..R7 of the current bank
  kInternalStack,     // stack of reentrant functions, relative to the frame
  kExternalStack,     // external stack of reentrant functions
  kGeneric,           // generic pointers: space encoded in the pointer's tag byte
  kUnknown,           // a space letter this reader does not know
};

const char* SpaceName(Space space);

enum class TypeKind {
  kVoid,
  kBool,      // C99 _Bool
  kChar,
  kShort,
  kInt,       // int, and long long when its size says 8
  kLong,
  kFloat,
  kBitField,  // a struct bit-field or a __bit variable (width 1)
  kSbit,      // an __sbit
  kStruct,    // struct or union: see StructType
  kPointer,
  kArray,
  kFunction,
  kUnknown,
};

struct Type {
  TypeKind kind = TypeKind::kUnknown;
  uint32_t size = 0;          // bytes; 0 when the file does not tell
  bool isSigned = false;      // integer types
  Space pointerSpace = Space::kNone;  // pointers: the space they point into
  uint32_t count = 0;         // arrays: number of elements
  uint8_t bitOffset = 0;      // bit-fields
  uint8_t bitWidth = 0;
  std::string structName;     // structs and unions
  const Type* target = nullptr;  // pointed-to, element or return type

  // "unsigned int", "char [8]", "struct point *", "__xdata int *"...
  std::string Describe() const;
};

struct Member {
  std::string name;
  uint32_t offset = 0;  // bytes from the start of the struct
  const Type* type = nullptr;
};

struct StructType {
  std::string name;
  std::string module;  // the module whose file defines it
  std::vector<Member> members;
  uint32_t size = 0;   // end of the furthest member
  bool isUnion = false;  // several members, all at offset 0

  const Member* FindMember(std::string_view memberName) const;
};

}  // namespace sdccsymbols
