/*
 * Evaluates C expressions typed at the debugger against target memory read through a
 * MemorySnapshot. Each public Evaluator call builds one Evaluation, which parses the text into a
 * Node tree and turns it, through Eval, into a Value: a type plus either a Place (memory, a bit,
 * registers, or nowhere with a reason) or computed bytes. Evaluate and Locals first announce every
 * wanted byte with Want, read them in one Fetch, then format them with Show; Assign, Condition and
 * StorageOf read on demand. Types built during evaluation are kept in the Evaluator's madeTypes_,
 * and the frame pointer's address is cached on the Evaluator across calls.
 */
#include "cdebug/Evaluator.h"

#include <cstdio>
#include <cstring>

#include "Expression.h"
#include "Placement.h"
#include "cdebug/MemorySnapshot.h"

namespace morvid::cdebug {

using sdccsymbols::Space;
using sdccsymbols::StructType;
using sdccsymbols::Type;
using sdccsymbols::TypeKind;

namespace {

constexpr char kCodeNotWritable[] = "not writable through the ICE: code is written by download";
// Sizes of the long and int values the evaluator builds itself: literals, negations, comparison
// results and far pointers.
constexpr uint32_t kLongBytes = 4;
constexpr uint32_t kIntBytes = 2;

// An expression's value: where it lives (place) or, when computed, its bytes.
struct Value {
  const Type* type = nullptr;
  Place place;
  // When true, bytes holds the value and place is unused; Load, Slice and Store test this before
  // looking at place.
  bool computed = false;
  std::vector<uint8_t> bytes;
};

// At least four hex digits, so 42 becomes 0x002a.
std::string Hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%04x", value);
  return text;
}

}  // namespace

// One call's work: the parsed expression evaluated against one snapshot.
class Evaluation {
 public:
  Evaluation(Evaluator& owner, const Frame& frame) : owner_(owner), frame_(frame), snapshot_(owner.memory_) {}
  // Hands the snapshot's read count to the Evaluator as lastReads_, whichever public method ran.
  ~Evaluation() { owner_.lastReads_ = snapshot_.Reads(); }

  // Parse errors come back from ParseExpression into error_; evaluation errors land there through
  // Fail, which keeps only the first.
  bool Parse(std::string_view text, Value* value) {
    std::unique_ptr<Node> node = ParseExpression(text, &error_);
    return node != nullptr && Eval(*node, value);
  }
  const std::string& Error() const { return error_; }

  // Announces the bytes of a value so that one fetch reads them all.
  void Want(const Value& value) {
    // Computed values already carry their bytes, so there is nothing to fetch.
    if (value.computed) return;
    const Place& place = value.place;
    switch (place.kind) {
      // A bit is fetched as its whole byte, at the byte address the place holds.
      case Place::Kind::kMemory: snapshot_.Want(place.space, place.address, SizeOf(*value.type)); break;
      case Place::Kind::kBit: snapshot_.Want(place.space, place.address, 1); break;
      case Place::Kind::kRegisters:
        // Register-held values are fetched one byte per register from the data space, since the
        // registers need not be adjacent.
        for (uint16_t address : place.registers) snapshot_.Want(kSpaceData, address, 1);
        break;
      case Place::Kind::kNowhere: break;
    }
  }
  void Fetch() { snapshot_.Fetch(); }

  Value OfSymbol(const sdccsymbols::Symbol& symbol) {
    Value value;
    value.type = symbol.type;
    std::optional<uint8_t> framePointer;
    // Only stack variables need the frame pointer, and finding it may read the ICE before any
    // Fetch.
    if (symbol.space == Space::kInternalStack) framePointer = FramePointer();
    value.place = PlaceOfSymbol(symbol, frame_, framePointer);
    // When the frame pointer could not be found, the reason Fail stored is copied into the place
    // so that Show reports it.
    if (value.place.kind == Place::Kind::kNowhere && symbol.space == Space::kInternalStack && !error_.empty()) {
      value.place.why = error_;
    }
    return value;
  }

  // Builds the display tree recursively: structs by member, arrays by element, functions by
  // address, and everything else as formatted scalar bytes.
  Shown Show(const Value& value, std::string name, Format format) {
    Shown shown;
    shown.name = std::move(name);
    shown.type = value.type != nullptr ? value.type->Describe() : "";
    if (value.type == nullptr) return Failed(std::move(shown), "no type");
    const Type& type = *value.type;
    if (type.kind == TypeKind::kStruct) {
      const StructType* layout = Layout(type);
      if (layout == nullptr) return Failed(std::move(shown), "struct " + type.structName + " is not described");
      for (const sdccsymbols::Member& member : layout->members) {
        Value part;
        // One failing member fails the whole struct; Failed drops the members already shown.
        if (!Slice(value, member.offset, member.type, &part)) return Failed(std::move(shown), error_);
        shown.children.push_back(Show(part, member.name, format));
      }
      return shown;
    }
    if (type.kind == TypeKind::kArray && type.target != nullptr) {
      // With count 20 and elementLimit_ 8, elements [0] to [7] are shown and omitted becomes 12.
      const uint32_t shownCount = std::min(type.count, owner_.elementLimit_);
      for (uint32_t i = 0; i < shownCount; ++i) {
        Value element;
        if (!Slice(value, i * SizeOf(*type.target), type.target, &element)) return Failed(std::move(shown), error_);
        shown.children.push_back(Show(element, "[" + std::to_string(i) + "]", format));
      }
      shown.omitted = type.count - shownCount;
      if (type.count == 0) shown.text = "{}";
      return shown;
    }
    if (type.kind == TypeKind::kFunction) {
      // A function has no bytes to show, only the address where its code starts; any other place
      // reports its reason.
      if (value.place.kind != Place::Kind::kMemory) return Failed(std::move(shown), value.place.why);
      shown.text = "function at " + Hex(value.place.address);
      return shown;
    }
    std::vector<uint8_t> bytes;
    std::string why;
    if (!Load(value, &bytes, &why)) return Failed(std::move(shown), why);
    shown.text = FormatScalar(type, bytes, format);
    return shown;
  }

  // The bytes of a scalar value.
  bool Load(const Value& value, std::vector<uint8_t>* bytes, std::string* why) {
    if (value.computed) {
      *bytes = value.bytes;
      return true;
    }
    const Place& place = value.place;
    switch (place.kind) {
      case Place::Kind::kMemory:
        return snapshot_.Read(place.space, place.address, SizeOf(*value.type), bytes, why);
      case Place::Kind::kBit: {
        std::vector<uint8_t> byte;
        if (!snapshot_.Read(place.space, place.address, 1, &byte, why)) return false;
        *bytes = {static_cast<uint8_t>((byte[0] >> place.bit) & 1)};
        return true;
      }
      case Place::Kind::kRegisters: {
        bytes->clear();
        // Bytes come back in the order the place lists its registers.
        for (uint16_t address : place.registers) {
          std::vector<uint8_t> byte;
          if (!snapshot_.Read(kSpaceData, address, 1, &byte, why)) return false;
          bytes->push_back(byte[0]);
        }
        return true;
      }
      case Place::Kind::kNowhere: *why = place.why; return false;
    }
    return false;
  }

  // Checks that the target is a writable scalar before touching the source, loads the source,
  // converts its bytes to the target's type, then writes them, merging into neighbouring bits for
  // bits and bit-fields.
  bool Store(const Value& target, const Value& source, std::string* why) {
    const Type& type = *target.type;
    if (target.computed || target.place.kind == Place::Kind::kNowhere) {
      *why = target.computed ? "not something that can be assigned to" : target.place.why;
      return false;
    }
    if (type.kind == TypeKind::kStruct || type.kind == TypeKind::kArray || type.kind == TypeKind::kFunction) {
      *why = "only a scalar can be set (a member or an element, not a whole " + type.Describe() + ")";
      return false;
    }
    if (target.place.space == kSpaceCode) {
      *why = kCodeNotWritable;
      return false;
    }
    std::vector<uint8_t> from;
    if (!Load(source, &from, why)) return false;
    const Type& sourceType = *source.type;
    if (sourceType.kind == TypeKind::kStruct || sourceType.kind == TypeKind::kArray) {
      *why = "the value is not a scalar";
      return false;
    }
    std::vector<uint8_t> bytes;
    // A float target takes the source's real value as a 4-byte little-endian single-precision
    // float.
    if (type.kind == TypeKind::kFloat) {
      const auto real = static_cast<float>(RealOf(sourceType, from));
      uint32_t bits = 0;
      std::memcpy(&bits, &real, sizeof bits);
      bytes = ToLittleEndian(bits, kLongBytes);
    } else if (type.kind == TypeKind::kPointer && sourceType.kind == TypeKind::kPointer) {
      const PointerValue pointer = DecodePointer(sourceType, from);
      // A generic source whose tag names no space is encoded as an xdata pointer.
      bytes = EncodePointer(type, pointer.space.value_or(kSpaceXdata), pointer.address);
    } else {
      // Every other target takes the source's integer value cut to the target's size.
      bytes = ToLittleEndian(static_cast<uint64_t>(IntegerOf(sourceType, from)), SizeOf(type));
    }
    const Place& place = target.place;
    if (place.kind == Place::Kind::kBit || type.kind == TypeKind::kBitField) {
      // Read, change the bits, write the byte(s) back.
      const uint32_t width = type.bitWidth != 0 ? type.bitWidth : 1;
      const uint32_t shift = place.kind == Place::Kind::kBit ? place.bit : type.bitOffset;
      const uint32_t size = place.kind == Place::Kind::kBit ? 1 : SizeOf(type);
      std::vector<uint8_t> old;
      if (!snapshot_.Read(place.space, place.address, size, &old, why)) return false;
      // Width 3 at offset 2 gives mask 0x1c; writing 5 over an old byte 0xff yields (0xff & ~0x1c)
      // | (5 << 2) = 0xf7.
      const uint64_t mask = ((1ULL << width) - 1) << shift;
      const uint64_t merged = (LittleEndian(old) & ~mask) | ((LittleEndian(bytes) << shift) & mask);
      return snapshot_.Write(place.space, place.address, ToLittleEndian(merged, size), why);
    }
    if (place.kind == Place::Kind::kRegisters) {
      // One byte per register, stopping at whichever of the two lists is shorter.
      for (std::size_t i = 0; i < place.registers.size() && i < bytes.size(); ++i) {
        if (!snapshot_.Write(kSpaceData, place.registers[i], {bytes[i]}, why)) return false;
      }
      return true;
    }
    return snapshot_.Write(place.space, place.address, bytes, why);
  }

  // Bytes of a value of `type` (arrays and structs whole).
  uint32_t SizeOf(const Type& type) const {
    // An int[3] with 2-byte ints is 6; an undescribed struct counts 0, and a type with no size
    // counts 1.
    if (type.kind == TypeKind::kArray && type.target != nullptr) return type.count * SizeOf(*type.target);
    if (type.size != 0) return type.size;
    if (type.kind == TypeKind::kStruct) {
      const StructType* layout = Layout(type);
      return layout != nullptr ? layout->size : 0;
    }
    return 1;
  }

  // Public so that Locals can clear it between symbols; Fail only writes it while it is empty.
  std::string error_;

 private:
  // Drops any children already built, so a half-shown struct or array shows just the reason; an
  // empty reason becomes "no value".
  Shown Failed(Shown shown, std::string why) {
    shown.children.clear();
    shown.failed = true;
    shown.text = why.empty() ? "no value" : std::move(why);
    return shown;
  }

  // Keeps the first reason, so the innermost cause survives while outer calls return false.
  bool Fail(std::string why) {
    if (error_.empty()) error_ = std::move(why);
    return false;
  }

  const StructType* Layout(const Type& type) const {
    // Null when no symbols are loaded or the struct has no description.
    return owner_.program_ != nullptr ? owner_.program_->StructByName(type.structName) : nullptr;
  }

  // Stores a built type in the Evaluator's madeTypes_ and hands out its address, so Values point
  // at it as they do at symbol types.
  const Type* Made(Type type) {
    owner_.madeTypes_.push_back(std::move(type));
    return &owner_.madeTypes_.back();
  }
  const Type* IntegerType(uint32_t size, bool isSigned) {
    Type type;
    // 4 bytes make a long, 1 a char, any other size an int.
    type.kind = size == kLongBytes ? TypeKind::kLong : size == 1 ? TypeKind::kChar : TypeKind::kInt;
    type.size = size;
    type.isSigned = isSigned;
    return Made(type);
  }

  Value Computed(const Type* type, std::vector<uint8_t> bytes) {
    Value value;
    value.type = type;
    value.computed = true;
    value.bytes = std::move(bytes);
    return value;
  }

  // The frame pointer's value, its address found in the prologue of the
  // reentrant function at the stop.
  std::optional<uint8_t> FramePointer() {
    // The address is worked out once and cached on the Evaluator; only the byte it holds is read
    // again on each call.
    if (!owner_.framePointerAddress_) {
      const sdccsymbols::Function* function = owner_.program_->FunctionAt(frame_.pc);
      if (function == nullptr || !function->start) {
        Fail("on the stack, and the stop is in no known function");
        return std::nullopt;
      }
      std::vector<uint8_t> code;
      std::string why;
      // Reads kPrologueBytes of code at the function's start, where FramePointerFromPrologue looks
      // for the address.
      if (!snapshot_.Read(kSpaceCode, *function->start, kPrologueBytes, &code, &why)) {
        Fail("on the stack, and the frame pointer is not known: " + why);
        return std::nullopt;
      }
      owner_.framePointerAddress_ = FramePointerFromPrologue(code);
      if (!owner_.framePointerAddress_) {
        Fail("on the stack, and " + function->name + " does not set a frame pointer");
        return std::nullopt;
      }
    }
    std::vector<uint8_t> byte;
    std::string why;
    if (!snapshot_.Read(kSpaceData, *owner_.framePointerAddress_, 1, &byte, &why)) {
      Fail("on the stack, and the frame pointer is not readable: " + why);
      return std::nullopt;
    }
    return byte[0];
  }

  // A part of a value at offset, of type `type`.
  bool Slice(const Value& whole, uint32_t offset, const Type* type, Value* part) {
    // The part starts as a copy of the whole's place, so a nowhere place keeps its reason.
    part->type = type;
    part->computed = whole.computed;
    part->place = whole.place;
    const uint32_t size = SizeOf(*type);
    if (whole.computed) {
      // For computed bytes the part is copied out, and must lie within them.
      if (offset + size > whole.bytes.size()) return Fail("a part past the end of the value");
      part->bytes.assign(whole.bytes.begin() + offset, whole.bytes.begin() + offset + size);
      return true;
    }
    switch (whole.place.kind) {
      // A memory part only moves the address, wrapping at 16 bits.
      case Place::Kind::kMemory: part->place.address = static_cast<uint16_t>(whole.place.address + offset); return true;
      case Place::Kind::kRegisters:
        // One register holds one byte, so the offset indexes the register list: a long in four
        // registers sliced at offset 2 with size 2 takes the third and fourth.
        if (offset + size > whole.place.registers.size()) return Fail("a part past the registers holding the value");
        part->place.registers.assign(whole.place.registers.begin() + offset,
                                     whole.place.registers.begin() + offset + size);
        return true;
      case Place::Kind::kBit: return Fail("a bit has no parts");
      case Place::Kind::kNowhere: return true;
    }
    return true;
  }

  // The value a pointer (or an array, as its first element) points to.
  bool Deref(const Value& pointer, const Type* targetType, uint32_t offset, Value* out) {
    const Type& type = *pointer.type;
    // An array stands for a pointer to its first element, so following it slices the array itself.
    if (type.kind == TypeKind::kArray) return Slice(pointer, offset, targetType, out);
    if (type.kind != TypeKind::kPointer) return Fail("'" + type.Describe() + "' is not a pointer");
    std::vector<uint8_t> bytes;
    std::string why;
    if (!Load(pointer, &bytes, &why)) return Fail(why);
    const PointerValue target = DecodePointer(type, bytes);
    // DecodePointer leaves space empty when a generic pointer's tag names no space.
    if (!target.space) {
      char tag[8];
      std::snprintf(tag, sizeof tag, "0x%02x", target.tag);
      return Fail(std::string("the generic pointer's tag ") + tag + " names no memory space");
    }
    if (targetType == nullptr || targetType->kind == TypeKind::kVoid) return Fail("a void pointer cannot be followed");
    out->type = targetType;
    out->computed = false;
    out->place = Place{};
    out->place.kind = Place::Kind::kMemory;
    out->place.space = *target.space;
    // The offset is added to the pointer's address and wrapped to 16 bits.
    out->place.address = static_cast<uint16_t>(target.address + offset);
    return true;
  }

  bool Member(const Value& of, const std::string& name, Value* out) {
    if (of.type->kind != TypeKind::kStruct) return Fail("'" + of.type->Describe() + "' has no member " + name);
    const StructType* layout = Layout(*of.type);
    const sdccsymbols::Member* member = layout != nullptr ? layout->FindMember(name) : nullptr;
    if (member == nullptr) return Fail("'" + of.type->Describe() + "' has no member " + name);
    // Works on a place and on computed bytes alike, since Slice handles both.
    return Slice(of, member->offset, member->type, out);
  }

  bool Integer(const Value& value, int64_t* out) {
    std::vector<uint8_t> bytes;
    std::string why;
    if (value.type->kind == TypeKind::kStruct || value.type->kind == TypeKind::kArray) {
      return Fail("'" + value.type->Describe() + "' is not a number");
    }
    if (!Load(value, &bytes, &why)) return Fail(why);
    *out = IntegerOf(*value.type, bytes);
    return true;
  }

  // Evaluates a node recursively; returns false with error_ set on the first failure.
  bool Eval(const Node& node, Value* out) {
    switch (node.kind) {
      case Node::Kind::kName: {
        if (owner_.program_ == nullptr) return Fail("no symbols are loaded: '" + node.text + "' is unknown");
        const sdccsymbols::Symbol* symbol = owner_.program_->SymbolInScopeAt(node.text, frame_.pc);
        if (symbol == nullptr) return Fail("no symbol '" + node.text + "' in scope at " + Hex(frame_.pc));
        *out = OfSymbol(*symbol);
        return true;
      }
      case Node::Kind::kInteger: {
        // Literals become 4-byte longs, signed when they fit a signed 32-bit value: 0x7fffffff is
        // a signed long, 0x80000000 an unsigned one.
        const bool fitsLong = node.integer <= INT32_MAX;
        *out = Computed(IntegerType(kLongBytes, fitsLong),
                        ToLittleEndian(static_cast<uint64_t>(node.integer), kLongBytes));
        return true;
      }
      case Node::Kind::kReal: {
        Type type;
        type.kind = TypeKind::kFloat;
        type.size = kLongBytes;
        type.isSigned = true;
        // Reals become 4-byte single-precision floats.
        const auto real = static_cast<float>(node.real);
        uint32_t bits = 0;
        std::memcpy(&bits, &real, sizeof bits);
        *out = Computed(Made(type), ToLittleEndian(bits, kLongBytes));
        return true;
      }
      case Node::Kind::kRawAddress:
        // A raw address reads as one unsigned char, so xdata:0x1234 is the byte at 0x1234 in
        // xdata.
        out->type = IntegerType(1, false);
        out->place.kind = Place::Kind::kMemory;
        out->place.space = node.space;
        out->place.address = static_cast<uint16_t>(node.integer);
        return true;
      case Node::Kind::kMember: {
        Value of;
        return Eval(*node.left, &of) && Member(of, node.text, out);
      }
      case Node::Kind::kArrow: {
        Value pointer, target;
        if (!Eval(*node.left, &pointer)) return false;
        // p->m follows p at offset 0 and then selects the member; a non-pointer fails in Deref.
        return Deref(pointer, pointer.type->target, 0, &target) && Member(target, node.text, out);
      }
      case Node::Kind::kIndex: {
        Value base, index;
        int64_t i = 0;
        if (!Eval(*node.left, &base) || !Eval(*node.right, &index) || !Integer(index, &i)) return false;
        const Type* element = base.type->target;
        if (element == nullptr) return Fail("'" + base.type->Describe() + "' cannot be indexed");
        // Only arrays are checked against their count; for a pointer the scaled index is added as
        // given.
        if (base.type->kind == TypeKind::kArray && (i < 0 || i >= base.type->count)) {
          return Fail("index " + std::to_string(i) + " is outside " + base.type->Describe());
        }
        return Deref(base, element, static_cast<uint32_t>(i * SizeOf(*element)), out);
      }
      case Node::Kind::kDeref: {
        Value pointer;
        return Eval(*node.left, &pointer) && Deref(pointer, pointer.type->target, 0, out);
      }
      case Node::Kind::kAddressOf: return AddressOf(*node.left, out);
      case Node::Kind::kNegate: {
        Value inner;
        if (!Eval(*node.left, &inner)) return false;
        // A float stays a float of the same type; every other value becomes a signed long.
        if (inner.type->kind == TypeKind::kFloat) {
          std::vector<uint8_t> bytes;
          std::string why;
          if (!Load(inner, &bytes, &why)) return Fail(why);
          const auto real = static_cast<float>(-RealOf(*inner.type, bytes));
          uint32_t bits = 0;
          std::memcpy(&bits, &real, sizeof bits);
          *out = Computed(inner.type, ToLittleEndian(bits, kLongBytes));
          return true;
        }
        int64_t value = 0;
        if (!Integer(inner, &value)) return false;
        *out = Computed(IntegerType(kLongBytes, true), ToLittleEndian(static_cast<uint64_t>(-value), kLongBytes));
        return true;
      }
      case Node::Kind::kCompare: return Compare(node, out);
    }
    return Fail("unknown expression");
  }

  bool AddressOf(const Node& inner, Value* out) {
    Value of;
    if (!Eval(inner, &of)) return false;
    // Only memory has an address; the message tells why a register, bit or computed value has
    // none.
    if (of.computed || of.place.kind != Place::Kind::kMemory) {
      return Fail(of.place.kind == Place::Kind::kRegisters ? "a variable in registers has no address"
                  : of.place.kind == Place::Kind::kBit    ? "a bit has no address"
                                                          : "not something with an address");
    }
    Type type;
    type.kind = TypeKind::kPointer;
    type.target = of.type;
    const uint8_t space = of.place.space;
    // Maps the host space byte back to the symbol-table space the pointer type records; any space
    // not listed counts as internal RAM.
    type.pointerSpace = space == kSpaceXdata   ? Space::kExternalRam
                        : space == kSpaceCode  ? Space::kCode
                        : space == kSpacePdata ? Space::kPagedExternalRam
                        : space == kSpaceIdata ? Space::kIndirectRam
                                               : Space::kInternalRam;
    // xdata and code pointers are 2 bytes; data, idata and pdata pointers are 1.
    type.size = space == kSpaceXdata || space == kSpaceCode ? kIntBytes : 1;
    const Type* made = Made(type);
    *out = Computed(made, EncodePointer(*made, space, of.place.address));
    return true;
  }

  bool Compare(const Node& node, Value* out) {
    Value left, right;
    if (!Eval(*node.left, &left) || !Eval(*node.right, &right)) return false;
    // If either side is a float, both compare as reals; otherwise both compare as 64-bit integers.
    const bool real = left.type->kind == TypeKind::kFloat || right.type->kind == TypeKind::kFloat;
    int result = 0;
    auto decide = [&](auto a, auto b) {
      const std::string& op = node.text;
      if (op == "==") return a == b;
      if (op == "!=") return a != b;
      if (op == "<") return a < b;
      if (op == ">") return a > b;
      // The parser yields only the six operators, so the last branch is >=.
      return op == "<=" ? a <= b : a >= b;
    };
    if (real) {
      std::vector<uint8_t> a, b;
      std::string why;
      if (!Load(left, &a, &why) || !Load(right, &b, &why)) return Fail(why);
      result = decide(RealOf(*left.type, a), RealOf(*right.type, b)) ? 1 : 0;
    } else {
      int64_t a = 0, b = 0;
      if (!Integer(left, &a) || !Integer(right, &b)) return false;
      result = decide(a, b) ? 1 : 0;
    }
    *out = Computed(IntegerType(kIntBytes, true), ToLittleEndian(static_cast<uint64_t>(result), kIntBytes));
    return true;
  }

  Evaluator& owner_;
  Frame frame_;
  MemorySnapshot snapshot_;
};

// On failure the expression comes back as a failed node carrying the reason.
Shown Evaluator::Evaluate(std::string_view expression, const Frame& frame, Format format) {
  Evaluation evaluation(*this, frame);
  Value value;
  if (!evaluation.Parse(expression, &value)) {
    Shown failed;
    failed.name = std::string(expression);
    failed.failed = true;
    failed.text = evaluation.Error();
    return failed;
  }
  // Want before Fetch lets Show find every byte already read in one batch.
  evaluation.Want(value);
  evaluation.Fetch();
  return evaluation.Show(value, std::string(expression), format);
}

// With no symbols loaded the list is empty; the bytes of every local are wanted first, so one
// Fetch serves them all.
std::vector<Shown> Evaluator::Locals(const Frame& frame, Format format) {
  std::vector<Shown> shown;
  if (program_ == nullptr) return shown;
  Evaluation evaluation(*this, frame);
  std::vector<const sdccsymbols::Symbol*> symbols = program_->LocalsInScopeAt(frame.pc);
  std::vector<Value> values;
  for (const sdccsymbols::Symbol* symbol : symbols) {
    values.push_back(evaluation.OfSymbol(*symbol));
    // A stack local's failure stays in its own place; clearing error_ lets the next local's
    // failure be recorded as its own.
    evaluation.error_.clear();
    evaluation.Want(values.back());
  }
  evaluation.Fetch();
  for (std::size_t i = 0; i < symbols.size(); ++i) {
    shown.push_back(evaluation.Show(values[i], symbols[i]->name, format));
  }
  return shown;
}

// Both sides share one Evaluation and its snapshot; nothing is prefetched, so Store reads what it
// needs on demand.
bool Evaluator::Assign(std::string_view lvalue, std::string_view value, const Frame& frame, std::string* error) {
  Evaluation evaluation(*this, frame);
  Value target, source;
  if (!evaluation.Parse(lvalue, &target) || !evaluation.Parse(value, &source)) {
    *error = evaluation.Error();
    return false;
  }
  return evaluation.Store(target, source, error);
}

// True when the value is nonzero, nullopt with error set when it is not a scalar or cannot be
// read.
std::optional<bool> Evaluator::Condition(std::string_view expression, const Frame& frame, std::string* error) {
  Evaluation evaluation(*this, frame);
  Value value;
  if (!evaluation.Parse(expression, &value)) {
    *error = evaluation.Error();
    return std::nullopt;
  }
  const TypeKind kind = value.type->kind;
  if (kind == TypeKind::kStruct || kind == TypeKind::kArray || kind == TypeKind::kFunction) {
    *error = "'" + std::string(expression) + "' is not a number";
    return std::nullopt;
  }
  std::vector<uint8_t> bytes;
  if (!evaluation.Load(value, &bytes, error)) return std::nullopt;
  return kind == TypeKind::kFloat ? RealOf(*value.type, bytes) != 0 : IntegerOf(*value.type, bytes) != 0;
}

// Gives where the value is kept as one contiguous span: a bit as its byte, registers only when
// adjacent, memory as the value's size.
std::optional<Storage> Evaluator::StorageOf(std::string_view expression, const Frame& frame, std::string* error) {
  Evaluation evaluation(*this, frame);
  Value value;
  if (!evaluation.Parse(expression, &value)) {
    *error = evaluation.Error();
    return std::nullopt;
  }
  const Place& place = value.place;
  if (value.computed) {
    *error = "'" + std::string(expression) + "' is a value, not something in memory";
    return std::nullopt;
  }
  if (place.kind == Place::Kind::kNowhere) {
    *error = place.why;
    return std::nullopt;
  }
  if (place.kind == Place::Kind::kBit) return Storage{place.space, place.address, 1};
  if (place.kind == Place::Kind::kRegisters) {
    // Registers at 0x04, 0x05, 0x06 give data 0x04 for 3 bytes; registers at 0x04, 0x06 fail.
    for (std::size_t i = 1; i < place.registers.size(); ++i) {
      if (place.registers[i] != place.registers[0] + i) {
        *error = "kept in registers that are not next to each other";
        return std::nullopt;
      }
    }
    return Storage{kSpaceData, place.registers[0], static_cast<uint32_t>(place.registers.size())};
  }
  return Storage{place.space, place.address, evaluation.SizeOf(*value.type)};
}

}  // namespace morvid::cdebug
