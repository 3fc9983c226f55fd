#include <iconv.h>

#include <cerrno>

#include "morvid/platform/console_text.h"

namespace morvid::platform {
namespace {

constexpr char kReplacement[] = "\xef\xbf\xbd";  // U+FFFD in UTF-8
constexpr std::size_t kOutputBlock = 256;

}  // namespace

std::string Utf8FromGbk(std::string_view gbk) {
  std::string out;
  iconv_t converter = iconv_open("UTF-8", "GBK");
  if (converter == reinterpret_cast<iconv_t>(-1)) {
    // No GBK converter installed: ASCII kept, every other byte replaced.
    for (char c : gbk) out += static_cast<unsigned char>(c) < 0x80 ? std::string(1, c) : std::string(kReplacement);
    return out;
  }
  char* in = const_cast<char*>(gbk.data());
  std::size_t inLeft = gbk.size();
  while (inLeft > 0) {
    char block[kOutputBlock];
    char* next = block;
    std::size_t outLeft = sizeof block;
    const std::size_t done = iconv(converter, &in, &inLeft, &next, &outLeft);
    out.append(block, static_cast<std::size_t>(next - block));
    if (done != static_cast<std::size_t>(-1) || errno == E2BIG) continue;
    // An invalid or cut-off sequence: one byte replaced, the rest goes on.
    out += kReplacement;
    ++in;
    --inLeft;
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
  }
  iconv_close(converter);
  return out;
}

std::string ForStandardError(std::string_view utf8) { return std::string(utf8); }

}  // namespace morvid::platform
