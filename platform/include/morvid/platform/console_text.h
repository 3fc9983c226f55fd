// Text of the driver's console output on its way to a console: the driver
// prints in the Simplified Chinese code page (GBK); hosts speak UTF-8, and a
// console shows its own code page.
#pragma once
#include <string>
#include <string_view>

namespace morvid::platform {

// GBK text as UTF-8; ASCII passes unchanged. A byte sequence that is no
// GBK character becomes a replacement character (U+FFFD, or the code
// page's default character where the system converts).
std::string Utf8FromGbk(std::string_view gbk);

// UTF-8 text as it is written to standard error: unchanged where terminals
// read UTF-8 (Linux), in the console's output code page where standard
// error is a Windows console.
std::string ForStandardError(std::string_view utf8);

}  // namespace morvid::platform
