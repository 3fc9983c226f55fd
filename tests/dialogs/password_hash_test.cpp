// SHA-256, HMAC-SHA-256 and PBKDF2-HMAC-SHA-256 against published test
// vectors, and the administrator password setting built on them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chipconfig/AdminDialogs.h"
#include "chipconfig/PasswordHash.h"
#include "chipconfig/ProjectConfigFile.h"

namespace chipconfig {
namespace {

// Prints two lowercase hex characters per byte, high nibble first, so the byte 0x3c becomes "3c"
// and an empty range gives "". This is the form the expected digests below are written in.
std::string Hex(const uint8_t* data, std::size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (std::size_t i = 0; i < size; ++i) {
    text += kDigits[data[i] >> 4];
    text += kDigits[data[i] & 0xF];
  }
  return text;
}
// Lets the result of Sha256, HmacSha256 or Pbkdf2HmacSha256 be passed as it is, provided it offers
// data() and size().
template <typename Bytes>
std::string Hex(const Bytes& bytes) {
  return Hex(bytes.data(), bytes.size());
}
// Reads a string's characters as unsigned bytes. Because callers pass size() rather than searching
// for a terminator, embedded NUL bytes such as those in "pass\0word" reach the hash.
const uint8_t* U(const std::string& text) { return reinterpret_cast<const uint8_t*>(text.data()); }

// Each case tests a different padding path: empty input, one short block, a message long enough to
// need an extra padding block, and a million bytes spanning many blocks.
TEST(PasswordHash, Sha256MatchesThePublishedDigests) {
  const struct {
    std::string message;
    const char* digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      // 56 bytes: the padding needs a second block.
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& c : cases) {
    // The failure message shows at most 20 characters of the message, so the million-byte case
    // cannot flood the log.
    EXPECT_EQ(Hex(Sha256(U(c.message), c.message.size())), c.digest) << c.message.substr(0, 20);
  }
}

// Covers keys shorter than the 64-byte SHA-256 block (20 bytes, then 4 bytes of text) and one
// longer than it (131 bytes).
TEST(PasswordHash, HmacSha256MatchesTheRfc4231Cases) {
  const std::string key1(20, '\x0b');
  const std::string data1 = "Hi There";
  EXPECT_EQ(Hex(HmacSha256(U(key1), key1.size(), U(data1), data1.size())),
            "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7");
  const std::string key2 = "Jefe";
  const std::string data2 = "what do ya want for nothing?";
  EXPECT_EQ(Hex(HmacSha256(U(key2), key2.size(), U(data2), data2.size())),
            "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
  // A key longer than the block is hashed first.
  const std::string key6(131, '\xaa');
  const std::string data6 = "Test Using Larger Than Block-Size Key - Hash Key First";
  // With 131 > 64, the key is first reduced to its own digest. A result matching the vector
  // therefore shows that reduction took place.
  EXPECT_EQ(Hex(HmacSha256(U(key6), key6.size(), U(data6), data6.size())),
            "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54");
}

// Iteration counts 1, 2 and 4096 check that each HMAC round is chained into the next. Output
// lengths of 16, 32, 40 and 64 bytes check truncation and the use of more than one block.
TEST(PasswordHash, Pbkdf2MatchesThePublishedVectors) {
  const struct {
    std::string password;
    std::string salt;
    uint32_t iterations;
    std::size_t length;
    const char* derived;
  } cases[] = {
      {"password", "salt", 1, 32, "1205e6fc161dddfb14f8287977a37bcd63783cab6d92f937beb974ae29ac28af"},
      {"password", "salt", 2, 32, "ae47278a53b4057655595c429dcdabb20d3bd8ece4dcaa1d80193424c1e15c69"},
      {"password", "salt", 4096, 32, "c5e99f135ad1f1ab1a7a8b1647f2e6c444cbc2788dc83cdd2b05aa5405d79f43"},
      // Two output blocks, the second one cut.
      {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096, 40,
       "348c89dbcbd32b2f32d814b8116e84cf2b17347ebc1800181c4e2a1fb8dd53e1c635518c7dac47e9"},
      {std::string("pass\0word", 9), std::string("sa\0lt", 5), 4096, 16, "89b69d0516f829893c696226650a8687"},
      {"passwd", "salt", 1, 64,
       "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc49ca9cccf179b645991664b39d77ef317c71b845b1e3"
       "0bd509112041d3a19783"},
  };
  for (const auto& c : cases) {
    // The number of 32-byte blocks is the length rounded up. For 40 that is 2 blocks, keeping only
    // 8 bytes of the second; 64 is exactly two whole blocks. The 9-byte password and the 5-byte
    // salt keep their NULs because both are built with explicit lengths.
    EXPECT_EQ(Hex(Pbkdf2HmacSha256(c.password, U(c.salt), c.salt.size(), c.iterations, c.length)), c.derived)
        << c.password << " / " << c.iterations;
  }
}

// A fixed salt makes the setting reproducible. Case variants of the password must match, while a
// shorter, longer or empty password must not.
TEST(PasswordHash, TheSettingAcceptsThePasswordInAnyCaseAndNothingElse) {
  const std::vector<uint8_t> salt = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  const std::string setting = MakePasswordSetting("Secret7", salt, kMinPasswordIterations);
  EXPECT_TRUE(PasswordMatches("Secret7", setting));
  EXPECT_TRUE(PasswordMatches("sECRET7", setting));
  EXPECT_TRUE(PasswordMatches("SECRET7", setting));
  EXPECT_FALSE(PasswordMatches("Secret", setting));
  EXPECT_FALSE(PasswordMatches("Secret77", setting));
  EXPECT_FALSE(PasswordMatches("", setting));
}

// A valid setting is built only to lend its hash field, so each malformed entry below differs from
// a well-formed "scheme$iterations$salt$hash" text by its labelled defect.
TEST(PasswordHash, AMalformedSettingMatchesNothing) {
  const std::vector<uint8_t> salt(16, 0x5A);
  const std::string good = MakePasswordSetting("x", salt, kMinPasswordIterations);
  ASSERT_TRUE(ParsePasswordSetting(good).has_value());
  // Takes everything after the last '$', which is the hash field.
  const std::string hash = good.substr(good.rfind('$') + 1);
  // 32 hex characters, which is 16 bytes of salt.
  const std::string saltHex(32, 'a');
  const std::string malformed[] = {
      "",
      "x",
      "pbkdf2-sha1$1000$" + saltHex + "$" + hash,                // another scheme
      "pbkdf2-sha256$999$" + saltHex + "$" + hash,               // too few iterations
      "pbkdf2-sha256$99999999999$" + saltHex + "$" + hash,       // beyond 32 bits
      "pbkdf2-sha256$1000x$" + saltHex + "$" + hash,             // not a number
      "pbkdf2-sha256$1000$abc$" + hash,                          // odd hex
      "pbkdf2-sha256$1000$abcd$" + hash,                         // salt too short
      "pbkdf2-sha256$1000$" + saltHex + "$" + hash.substr(2),    // hash too short
      "pbkdf2-sha256$1000$" + saltHex + "$zz" + hash.substr(2),  // not hex
      "pbkdf2-sha256$1000$" + saltHex + "$" + hash + "$",        // extra field
  };
  // The parser must reject every entry, and PasswordMatches must also refuse "x" against each of
  // them rather than trusting a partly parsed setting.
  for (const std::string& text : malformed) {
    EXPECT_FALSE(ParsePasswordSetting(text).has_value()) << text;
    EXPECT_FALSE(PasswordMatches("x", text)) << text;
  }
}

// The shipped tool configuration beside the test program keeps the
// administrator password users know, as a hash only.
TEST(PasswordHash, TheShippedConfigurationHoldsAHashOfTheKnownPassword) {
  // Reads the administrator setting stored in the configuration template at ConfigTemplatePath.
  const std::string setting = AdminPasswordSettingOf(ConfigTemplatePath());
  ASSERT_TRUE(ParsePasswordSetting(setting).has_value()) << setting;
  // The digits of the known password must not appear in the stored text, which shows it is kept
  // only as a hash.
  EXPECT_EQ(setting.find("3927"), std::string::npos);
  EXPECT_TRUE(PasswordMatches("qm3927", setting));
  // A password one digit off must fail.
  EXPECT_FALSE(PasswordMatches("qm3928", setting));
}

}  // namespace
}  // namespace chipconfig
