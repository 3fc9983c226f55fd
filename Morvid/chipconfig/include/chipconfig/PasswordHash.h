// SHA-256, HMAC-SHA-256 and PBKDF2-HMAC-SHA-256, and the administrator
// password setting built on them: "pbkdf2-sha256$<iterations>$<salt>$<hash>"
// with salt and hash in hexadecimal, the hash being PBKDF2 of the upper-cased
// password. Only the hash is ever stored; the check compares in constant time.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace chipconfig {

using Sha256Digest = std::array<uint8_t, 32>;

Sha256Digest Sha256(const uint8_t* data, std::size_t size);
Sha256Digest HmacSha256(const uint8_t* key, std::size_t keySize, const uint8_t* data, std::size_t size);
// Derives `length` bytes; empty for zero iterations.
std::vector<uint8_t> Pbkdf2HmacSha256(std::string_view password, const uint8_t* salt, std::size_t saltSize,
                                      uint32_t iterations, std::size_t length);

// Iteration counts accepted in a setting.
constexpr uint32_t kMinPasswordIterations = 1000;
constexpr uint32_t kMaxPasswordIterations = 10000000;

struct PasswordSetting {
  uint32_t iterations;
  std::vector<uint8_t> salt;  // 8 to 64 bytes
  std::vector<uint8_t> hash;  // 32 bytes
};
// The parsed setting; nothing for a missing or malformed text.
std::optional<PasswordSetting> ParsePasswordSetting(std::string_view text);
// The setting text of a password (upper-cased before hashing).
std::string MakePasswordSetting(std::string_view password, const std::vector<uint8_t>& salt, uint32_t iterations);
// True when `typed`, upper-cased, hashes to the setting's hash. The
// comparison takes the same time wherever the hashes differ; a malformed
// setting matches nothing. Working copies of the text are wiped.
bool PasswordMatches(std::string_view typed, std::string_view settingText);

}  // namespace chipconfig
