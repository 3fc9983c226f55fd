/*
 * Hashes administrator passwords into a text setting and checks typed passwords against it, using
 * SHA-256, HMAC-SHA256 and PBKDF2-HMAC-SHA256 written out here. A setting reads
 * scheme$iterations$salt$hash, with salt and hash in hex. MakePasswordSetting builds one;
 * PasswordMatches parses it, derives the hash again from the typed text and compares the two. Both
 * upper-case the password first, so letters match regardless of case, and the upper-cased copies
 * and derived hashes are zeroed through volatile writes once used.
 */
#include "chipconfig/PasswordHash.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <iterator>

namespace chipconfig {
namespace {

constexpr std::size_t kBlockSize = 64;
constexpr std::size_t kDigestSize = 32;
// Salt bounds, in bytes, that a parsed setting must meet.
constexpr std::size_t kMinSaltSize = 8;
constexpr std::size_t kMaxSaltSize = 64;
constexpr char kScheme[] = "pbkdf2-sha256";
constexpr char kSeparator = '$';

constexpr uint32_t kRoundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};
constexpr uint32_t kInitialState[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                       0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

constexpr uint32_t Rotr(uint32_t x, unsigned n) { return (x >> n) | (x << (32 - n)); }

// Collects input in 64-byte blocks and compresses each block into m_state as soon as it fills;
// m_length counts every byte passed to Update.
class Sha256Stream {
 public:
  Sha256Stream() { std::copy(std::begin(kInitialState), std::end(kInitialState), m_state); }

  void Update(const uint8_t* data, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
      m_block[m_used++] = data[i];
      if (m_used == kBlockSize) {
        Compress();
        m_used = 0;
      }
    }
    m_length += size;
  }

  // Call this once: the padding goes through Update, so the stream is spent afterwards. The 0x80
  // byte and the zeros bring the block to 56 bytes before the 8-byte length. A 3-byte message fits
  // in one block, while a 56-byte one reaches 57 after 0x80 and so needs zeros through a second
  // block.
  Sha256Digest Finish() {
    // Taken before padding, because Update also counts the padding bytes.
    const uint64_t bits = m_length * 8;
    const uint8_t pad = 0x80;
    Update(&pad, 1);
    const uint8_t zero = 0;
    while (m_used != kBlockSize - 8) Update(&zero, 1);
    uint8_t length[8];
    // Bit length, most significant byte first.
    for (int i = 0; i < 8; ++i) length[i] = static_cast<uint8_t>(bits >> (56 - 8 * i));
    Update(length, 8);
    Sha256Digest digest{};
    for (std::size_t i = 0; i < 8; ++i) {
      // Each state word is written out most significant byte first.
      for (std::size_t b = 0; b < 4; ++b) digest[4 * i + b] = static_cast<uint8_t>(m_state[i] >> (24 - 8 * b));
    }
    return digest;
  }

 private:
  void Compress() {
    uint32_t w[64];
    for (std::size_t i = 0; i < 16; ++i) {
      // The block's 16 message words are read big-endian.
      w[i] = (uint32_t{m_block[4 * i]} << 24) | (uint32_t{m_block[4 * i + 1]} << 16) |
             (uint32_t{m_block[4 * i + 2]} << 8) | uint32_t{m_block[4 * i + 3]};
    }
    for (std::size_t i = 16; i < 64; ++i) {
      const uint32_t s0 = Rotr(w[i - 15], 7) ^ Rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
      const uint32_t s1 = Rotr(w[i - 2], 17) ^ Rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
      w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = m_state[0], b = m_state[1], c = m_state[2], d = m_state[3];
    uint32_t e = m_state[4], f = m_state[5], g = m_state[6], h = m_state[7];
    for (std::size_t i = 0; i < 64; ++i) {
      const uint32_t s1 = Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25);
      const uint32_t t1 = h + s1 + ((e & f) ^ (~e & g)) + kRoundConstants[i] + w[i];
      const uint32_t t2 = (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
      h = g;
      g = f;
      f = e;
      e = d + t1;
      d = c;
      c = b;
      b = a;
      a = t1 + t2;
    }
    m_state[0] += a;
    m_state[1] += b;
    m_state[2] += c;
    m_state[3] += d;
    m_state[4] += e;
    m_state[5] += f;
    m_state[6] += g;
    m_state[7] += h;
  }

  uint32_t m_state[8];
  uint8_t m_block[kBlockSize] = {};
  std::size_t m_used = 0;
  uint64_t m_length = 0;
};

// HMAC with the key's inner and outer pads prepared once.
class Hmac {
 public:
  // Keys over 64 bytes are hashed first, and shorter keys are zero-padded to 64. Each padded key
  // block is absorbed once here, so every Mac starts from these streams instead of hashing the key
  // again, which matters for PBKDF2's many calls.
  Hmac(const uint8_t* key, std::size_t keySize) {
    uint8_t block[kBlockSize] = {};
    if (keySize > kBlockSize) {
      const Sha256Digest hashed = Sha256(key, keySize);
      std::copy(hashed.begin(), hashed.end(), block);
    } else {
      std::copy(key, key + keySize, block);
    }
    uint8_t pad[kBlockSize];
    for (std::size_t i = 0; i < kBlockSize; ++i) pad[i] = block[i] ^ 0x36;
    m_inner.Update(pad, kBlockSize);
    for (std::size_t i = 0; i < kBlockSize; ++i) pad[i] = block[i] ^ 0x5c;
    m_outer.Update(pad, kBlockSize);
    Wipe(block, kBlockSize);
    Wipe(pad, kBlockSize);
  }

  // The MAC of `data` followed by `more`.
  Sha256Digest Mac(const uint8_t* data, std::size_t size, const uint8_t* more = nullptr,
                   std::size_t moreSize = 0) const {
    // Working on copies leaves the prepared streams untouched, so one Hmac serves any number of
    // calls.
    Sha256Stream inner = m_inner;
    inner.Update(data, size);
    if (more != nullptr) inner.Update(more, moreSize);
    const Sha256Digest innerDigest = inner.Finish();
    Sha256Stream outer = m_outer;
    outer.Update(innerDigest.data(), innerDigest.size());
    return outer.Finish();
  }

  static void Wipe(uint8_t* data, std::size_t size) {
    // Volatile writes keep the zeroing from being dropped as stores to memory that is never read
    // again.
    volatile uint8_t* p = data;
    for (std::size_t i = 0; i < size; ++i) p[i] = 0;
  }

 private:
  Sha256Stream m_inner;
  Sha256Stream m_outer;
};

void WipeText(std::string& text) {
  // Zeroes the characters first, since clear only sets the size to zero.
  volatile char* p = text.data();
  for (std::size_t i = 0; i < text.size(); ++i) p[i] = 0;
  text.clear();
}

std::optional<std::vector<uint8_t>> FromHex(std::string_view text) {
  // Odd-length text is rejected, and each pair must be exactly two hex digits in either case; for
  // example, "0aFF" gives {0x0a, 0xff}.
  if (text.size() % 2 != 0) return std::nullopt;
  std::vector<uint8_t> bytes;
  for (std::size_t i = 0; i < text.size(); i += 2) {
    uint8_t value = 0;
    const auto [end, error] = std::from_chars(text.data() + i, text.data() + i + 2, value, 16);
    if (error != std::errc() || end != text.data() + i + 2) return std::nullopt;
    bytes.push_back(value);
  }
  return bytes;
}

std::string ToHex(const std::vector<uint8_t>& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (uint8_t b : bytes) {
    // High nibble first, in lower-case digits.
    text += kDigits[b >> 4];
    text += kDigits[b & 0xF];
  }
  return text;
}

std::string UpperCased(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

}  // namespace

Sha256Digest Sha256(const uint8_t* data, std::size_t size) {
  Sha256Stream stream;
  stream.Update(data, size);
  return stream.Finish();
}

Sha256Digest HmacSha256(const uint8_t* key, std::size_t keySize, const uint8_t* data, std::size_t size) {
  return Hmac(key, keySize).Mac(data, size);
}

std::vector<uint8_t> Pbkdf2HmacSha256(std::string_view password, const uint8_t* salt, std::size_t saltSize,
                                      uint32_t iterations, std::size_t length) {
  std::vector<uint8_t> derived;
  // Zero iterations gives an empty result without computing any MAC.
  if (iterations == 0) return derived;
  const Hmac prf(reinterpret_cast<const uint8_t*>(password.data()), password.size());
  // Produces one 32-byte block per index, counting from 1, and cuts the last block to fit. Length
  // 40 takes all of block 1 and 8 bytes of block 2; length 0 runs no block.
  for (uint32_t blockIndex = 1; derived.size() < length; ++blockIndex) {
    // The block index is appended to the salt in big-endian order.
    const uint8_t counter[4] = {static_cast<uint8_t>(blockIndex >> 24), static_cast<uint8_t>(blockIndex >> 16),
                                static_cast<uint8_t>(blockIndex >> 8), static_cast<uint8_t>(blockIndex)};
    Sha256Digest u = prf.Mac(salt, saltSize, counter, sizeof counter);
    Sha256Digest t = u;
    // Each later U is the MAC of the previous U and is XORed into t.
    for (uint32_t i = 1; i < iterations; ++i) {
      u = prf.Mac(u.data(), u.size());
      for (std::size_t b = 0; b < kDigestSize; ++b) t[b] ^= u[b];
    }
    for (std::size_t b = 0; b < kDigestSize && derived.size() < length; ++b) derived.push_back(t[b]);
  }
  return derived;
}

std::optional<PasswordSetting> ParsePasswordSetting(std::string_view text) {
  std::string_view parts[4];
  // Needs exactly four '$'-separated fields: the first three cuts must find a separator and the
  // fourth must not. So "a$b$c" and "a$b$c$d$e" are both rejected.
  for (std::size_t i = 0; i < 4; ++i) {
    const std::size_t cut = text.find(kSeparator);
    if ((cut == std::string_view::npos) != (i == 3)) return std::nullopt;
    parts[i] = text.substr(0, cut);
    if (cut != std::string_view::npos) text.remove_prefix(cut + 1);
  }
  if (parts[0] != kScheme) return std::nullopt;
  uint32_t iterations = 0;
  // The whole field must be decimal digits; an empty field or trailing text fails.
  const auto [end, error] = std::from_chars(parts[1].data(), parts[1].data() + parts[1].size(), iterations);
  if (error != std::errc() || end != parts[1].data() + parts[1].size()) return std::nullopt;
  if (iterations < kMinPasswordIterations || iterations > kMaxPasswordIterations) return std::nullopt;
  auto salt = FromHex(parts[2]);
  auto hash = FromHex(parts[3]);
  // The hash must be exactly one SHA-256 digest long.
  if (!salt || !hash || salt->size() < kMinSaltSize || salt->size() > kMaxSaltSize || hash->size() != kDigestSize) {
    return std::nullopt;
  }
  return PasswordSetting{iterations, std::move(*salt), std::move(*hash)};
}

std::string MakePasswordSetting(std::string_view password, const std::vector<uint8_t>& salt, uint32_t iterations) {
  // The caller supplies the salt, which is written into the setting in hex beside the hash.
  std::string upper = UpperCased(password);
  const std::vector<uint8_t> hash = Pbkdf2HmacSha256(upper, salt.data(), salt.size(), iterations, kDigestSize);
  WipeText(upper);
  return std::string(kScheme) + kSeparator + std::to_string(iterations) + kSeparator + ToHex(salt) + kSeparator +
         ToHex(hash);
}

bool PasswordMatches(std::string_view typed, std::string_view settingText) {
  const std::optional<PasswordSetting> setting = ParsePasswordSetting(settingText);
  if (!setting) return false;
  std::string upper = UpperCased(typed);
  std::vector<uint8_t> hash =
      Pbkdf2HmacSha256(upper, setting->salt.data(), setting->salt.size(), setting->iterations, kDigestSize);
  WipeText(upper);
  // Every byte difference is ORed in, so the loop runs the full length whichever byte differs
  // first.
  uint8_t difference = 0;
  for (std::size_t i = 0; i < kDigestSize; ++i) difference |= static_cast<uint8_t>(hash[i] ^ setting->hash[i]);
  Hmac::Wipe(hash.data(), hash.size());
  return difference == 0;
}

}  // namespace chipconfig
