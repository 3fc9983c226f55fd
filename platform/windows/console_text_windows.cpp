/*
 * Converts text between GBK, UTF-8 and the console's output code page by passing it through
 * UTF-16. Each conversion widens the bytes with MultiByteToWideChar, then narrows them with
 * WideCharToMultiByte. ForStandardError converts only when standard error is a console whose
 * output code page is not UTF-8; otherwise the UTF-8 bytes pass through unchanged.
 */
#include <io.h>
#include <windows.h>

#include <cstdio>

#include "morvid/platform/console_text.h"

namespace morvid::platform {
namespace {

constexpr UINT kGbkCodePage = 936;

std::wstring Wide(std::string_view text, UINT codePage) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  // The first call, with no buffer, returns the number of UTF-16 units needed; the second call
  // fills a string of exactly that size.
  const int length = MultiByteToWideChar(codePage, 0, text.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(codePage, 0, text.data(), size, wide.data(), length);
  return wide;
}

std::string Narrow(const std::wstring& wide, UINT codePage) {
  if (wide.empty()) return {};
  const int size = static_cast<int>(wide.size());
  const int length = WideCharToMultiByte(codePage, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(codePage, 0, wide.data(), size, text.data(), length, nullptr, nullptr);
  return text;
}

}  // namespace

// Without MB_ERR_INVALID_CHARS a byte that is no GBK character becomes the default character.
std::string Utf8FromGbk(std::string_view gbk) { return Narrow(Wide(gbk, kGbkCodePage), CP_UTF8); }

std::string ForStandardError(std::string_view utf8) {
  DWORD mode = 0;
  const HANDLE error = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stderr)));
  // GetConsoleMode fails when stderr is redirected to a file or pipe, and then the text stays
  // UTF-8.
  if (GetConsoleMode(error, &mode) == 0) return std::string(utf8);
  const UINT codePage = GetConsoleOutputCP();
  if (codePage == CP_UTF8) return std::string(utf8);
  return Narrow(Wide(utf8, CP_UTF8), codePage);
}

}  // namespace morvid::platform
