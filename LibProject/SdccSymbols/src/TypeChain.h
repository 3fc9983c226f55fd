// The type chain of a symbol record, "{size}DCL,DCL,...:sign": declarators
// (DA<n> array, DF function, DG/DC/DX/DD/DP/DI pointers) outermost first,
// then a base type (SC char, SS short, SI int, SL long, SF float, SV void,
// SX sbit, SB<offset>$<width> bit-field or bit, ST<name> struct or union).
#pragma once
#include <deque>
#include <string_view>

#include "sdccsymbols/Types.h"

namespace sdccsymbols {

// The outermost type of the chain, its nodes added to arena; nullptr when the
// chain is malformed. Struct sizes are not known yet: they stay 0 inside the
// chain (the outermost size always comes from the record).
const Type* ParseTypeChain(std::string_view text, std::deque<Type>& arena);

// The space a pointer declarator letter points into (G generic, C code,
// X xdata, D data, P pdata, I idata); kUnknown for other letters.
Space PointerSpace(char letter);

}  // namespace sdccsymbols
