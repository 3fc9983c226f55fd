// Which section names, keys and values a saved INI file gives back unchanged
// when it is loaded again. Save writes "[name]" and "key=value" lines; Load
// trims each line of blanks, tabs, CR and LF, takes a line that starts with
// "[" and ends with "]" as a header (stripping every leading "[" and trailing
// "]"), a line starting with ";" as a comment, and splits a key line at its
// first "=". Text that one of those rules would cut or reinterpret cannot be
// written.
#pragma once
#include <string_view>

namespace fileutil {

// Not empty, no line break, does not start with "[" or end with "]".
bool IsWritableSectionName(std::string_view name);

// The key is not empty, holds no "=" and no line break, neither starts nor
// ends with a blank or tab and does not start with ";"; the value holds no
// line break and neither starts nor ends with a blank or tab; and the pair
// does not form a header line (key starting with "[", value ending with "]").
bool IsWritableKeyLine(std::string_view key, std::string_view value);

}  // namespace fileutil
