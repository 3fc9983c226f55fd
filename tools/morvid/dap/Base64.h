// Memory bytes as the debug adapter protocol carries them: base64 text.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvid::dap {

std::string EncodeBase64(const std::vector<uint8_t>& bytes);
// Null when the text is not base64 (padding optional, no other characters).
std::optional<std::vector<uint8_t>> DecodeBase64(std::string_view text);

}  // namespace morvid::dap
