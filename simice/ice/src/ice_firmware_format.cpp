// Building and checking ICE firmware files.
#include "simice/ice_firmware_format.h"

#include <algorithm>

#include "cdb_layout.h"
#include "simice/sim_crc16.h"

namespace simice::firmware {
namespace {

// Stores big-endian, high byte first: 0x1234 is written as 0x12 then 0x34.
void Store16(std::uint8_t* out, std::uint16_t value) {
  out[0] = static_cast<std::uint8_t>(value >> 8);
  out[1] = static_cast<std::uint8_t>(value & 0xFF);
}

// Stores the high 16-bit half first, so 0x00010203 becomes the bytes 00 01 02 03.
void Store32(std::uint8_t* out, std::uint32_t value) {
  Store16(out, static_cast<std::uint16_t>(value >> 16));
  Store16(out + 2, static_cast<std::uint16_t>(value & 0xFFFF));
}

}  // namespace

// The checks run in a fixed order, and the first one that fails gives the verdict: header length,
// magic, version, both reserved fields, declared payload length against the bytes present, and
// then the payload CRC. fileSize is written only on kValid. Bytes past header plus payload are
// still valid, so a caller that wants an exact file must compare fileSize itself.
Verdict CheckFirmware(const std::uint8_t* bytes, std::size_t available, std::size_t* fileSize) {
  if (available < kHeaderSize) return Verdict::kTooShort;
  if (!std::equal(kMagic.begin(), kMagic.end(), bytes + kMagicAt)) return Verdict::kBadMagic;
  if (cdb::Load16(bytes + kVersionAt) != kFormatVersion) return Verdict::kBadVersion;
  if (cdb::Load16(bytes + kReservedAt) != 0 || cdb::Load16(bytes + kReservedTailAt) != 0) {
    return Verdict::kBadReserved;
  }
  const std::uint32_t payloadLength = cdb::Load32(bytes + kPayloadLengthAt);
  // available is already at least kHeaderSize, so the subtraction cannot wrap, and kHeaderSize +
  // payloadLength is never formed. Example: with 10 payload bytes present and a declared length of
  // 11, the verdict is kTooShort.
  if (payloadLength > available - kHeaderSize) return Verdict::kTooShort;
  if (Crc16(bytes + kHeaderSize, payloadLength) != cdb::Load16(bytes + kPayloadCrcAt)) return Verdict::kBadCrc;
  *fileSize = kHeaderSize + payloadLength;
  return Verdict::kValid;
}

// Each text reads after "is" in a sentence, as LoadFirmware's error uses it. Values outside the
// enumerators give "unknown".
const char* DescribeVerdict(Verdict verdict) {
  switch (verdict) {
    case Verdict::kValid: return "a valid ICE firmware";
    case Verdict::kTooShort: return "shorter than its header says";
    case Verdict::kBadMagic: return "not an ICE firmware (no \"ZVIC\" header)";
    case Verdict::kBadVersion: return "an ICE firmware of an unknown format version";
    case Verdict::kBadReserved: return "an ICE firmware with non-zero reserved header fields";
    case Verdict::kBadCrc: return "an ICE firmware whose payload does not match its checksum";
  }
  return "unknown";
}

// The header starts zeroed, which leaves the reserved fields at zero as CheckFirmware requires.
// The payload length is stored truncated to 32 bits.
std::vector<std::uint8_t> BuildFirmware(const std::vector<std::uint8_t>& payload) {
  std::vector<std::uint8_t> file(kHeaderSize, 0);
  std::copy(kMagic.begin(), kMagic.end(), file.begin() + kMagicAt);
  Store16(file.data() + kVersionAt, kFormatVersion);
  Store32(file.data() + kPayloadLengthAt, static_cast<std::uint32_t>(payload.size()));
  Store16(file.data() + kPayloadCrcAt, Crc16(payload.data(), payload.size()));
  file.insert(file.end(), payload.begin(), payload.end());
  return file;
}

// Fills the payload with xorshift output using shifts 13, 17 and 5, one step per byte. Each byte
// is the top eight bits of the state, so the same length and seed always give the same bytes.
std::vector<std::uint8_t> ShippedPayload(std::uint32_t length, std::uint32_t seed) {
  constexpr unsigned kShiftA = 13;
  constexpr unsigned kShiftB = 17;
  constexpr unsigned kShiftC = 5;
  std::vector<std::uint8_t> payload(length);
  std::uint32_t state = seed;
  for (std::uint8_t& byte : payload) {
    state ^= state << kShiftA;
    state ^= state >> kShiftB;
    state ^= state << kShiftC;
    byte = static_cast<std::uint8_t>(state >> 24);
  }
  return payload;
}

}  // namespace simice::firmware
