// Converts arbitrary bytes as a HEX file and checks the loader against a
// reader of its own, written from the record format alone:
//   - the result (accepted, data beyond the image, unsupported record,
//     malformed record) and the failing line agree;
//   - an accepted file gives a BIN file that is exactly the zero-filled image
//     with every data byte at its address (later records win) and the
//     configuration bytes at the end, and the reported checksum is the
//     CRC-16/CCITT-FALSE of that image, computed here bit by bit;
//   - a refused file leaves no BIN file behind where there was none and an
//     earlier one untouched, and no temporary file stays in the folder;
//   - placing the records in memory gives the same result and image;
//   - the lenient data records, as every tool may read them, give the same
//     result and, placed, the same image;
//   - the strict mode agrees with a line-by-line strict reading of its own
//     (strict_reference.h), and a text it accepts the lenient mode reads to
//     the same records.
// The image size (6, 16 or 32 KB) and whether an earlier BIN file exists
// follow from the input's length.
//
// The conversion itself (result, line, image, checksum) is checked on every
// input through ConvertHexText, which ConvertHexFile builds its image with.
// The file properties (the BIN file written, replaced or left alone, no
// temporary file) are checked through ConvertHexFile on one input in
// kFileEvery, chosen by the input's bytes so that a crash file reproduces.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "hexloader/HexData.h"
#include "hexloader/HexLoader.h"
#include "scratch_dir.h"
#include "strict_reference.h"

namespace {

constexpr uint32_t kImageSizes[] = {0x1800, 0x4000, 0x8000};
constexpr uint8_t kConfig[hexloader::kConfigByteCount] = {0xC0, 0xC1, 0xC2, 0xC3};
constexpr char kEarlierBin[] = "earlier BIN file";
constexpr size_t kFileEvery = 8;

void Check(bool property) {
  if (!property) std::abort();
}

// What the record format says about a text.
struct Expected {
  int result = hexloader::kConvertOk;
  uint32_t line = 0;
  std::optional<uint64_t> address;  // the refused position, when it is known exactly
  std::vector<uint8_t> image;
};

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

uint32_t LineAt(std::string_view text, size_t pos) {
  uint32_t line = 1;
  for (size_t i = 0; i < pos; ++i) line += text[i] == '\n';
  return line;
}

// Records are ':' and then byte count, address (2 bytes), type, data and a
// checksum, each byte two hex digits. Type 0 places data at upper + address,
// 1 is noted, 2 is refused, 4 sets the upper linear address (its data as a
// big-endian number plus its address field, shifted by 16), others are
// skipped. Images are below 64 KB, so after a non-zero upper address every
// data byte is beyond the image.
Expected ReadIndependently(std::string_view text, uint32_t imageSize) {
  Expected expected;
  expected.image.assign(imageSize, 0);
  bool upperNonZero = false;
  size_t pos = text.find(':');
  while (pos != std::string_view::npos) {
    const size_t mark = pos++;
    std::vector<uint8_t> bytes;
    auto readByte = [&]() -> bool {
      if (pos + 2 > text.size() || HexValue(text[pos]) < 0 || HexValue(text[pos + 1]) < 0) return false;
      bytes.push_back(static_cast<uint8_t>(HexValue(text[pos]) * 16 + HexValue(text[pos + 1])));
      pos += 2;
      return true;
    };
    bool whole = true;
    for (int i = 0; i < 4 && whole; ++i) whole = readByte();
    for (int i = 0; whole && i < bytes[0] + 1; ++i) whole = readByte();
    if (!whole) {
      expected.result = hexloader::kMalformedRecord;
      expected.line = LineAt(text, mark);
      return expected;
    }
    const uint32_t count = bytes[0];
    const uint32_t address = bytes[1] * 256u + bytes[2];
    const uint8_t* data = bytes.data() + 4;
    if (bytes[3] == 0x00) {
      for (uint32_t j = 0; j < count; ++j) {
        if (upperNonZero || address + j >= imageSize) {
          expected.result = hexloader::kAddressBeyondImage;
          expected.line = LineAt(text, mark);
          if (!upperNonZero) expected.address = address + j;
          return expected;
        }
        expected.image[address + j] = data[j];
      }
    } else if (bytes[3] == 0x02) {
      expected.result = hexloader::kUnsupportedRecord;
      expected.line = LineAt(text, mark);
      return expected;
    } else if (bytes[3] == 0x04) {
      bool anyBit = address != 0;
      for (uint32_t j = 0; j < count; ++j) anyBit = anyBit || data[j] != 0;
      upperNonZero = anyBit;
    }
    pos = text.find(':', pos);
  }
  return expected;
}

std::vector<std::pair<uint32_t, std::vector<uint8_t>>> RecordsOf(const hexloader::HexData& data) {
  std::vector<std::pair<uint32_t, std::vector<uint8_t>>> records;
  for (const hexloader::HexBlock& record : data.records) records.emplace_back(record.address, record.bytes);
  return records;
}

// The lenient and strict data records against the independent readings.
void CheckDataRecords(std::string_view text, uint32_t imageSize, const Expected& expected) {
  const hexloader::HexData lenient = hexloader::ReadHexData(text, hexloader::HexMode::kLenient);
  if (expected.result != hexloader::kAddressBeyondImage) {
    Check(lenient.outcome.result == expected.result && lenient.outcome.line == expected.line);
  }
  if (expected.result == hexloader::kConvertOk) {
    std::vector<uint8_t> image(imageSize, 0);
    for (const hexloader::HexBlock& record : lenient.records) {
      Check(record.address + record.bytes.size() <= imageSize);
      std::memcpy(image.data() + record.address, record.bytes.data(), record.bytes.size());
    }
    Check(image == expected.image);
  }

  const fuzz::StrictExpected strictExpected = fuzz::ReadStrictly(text);
  const hexloader::HexData strict = hexloader::ReadHexData(text, hexloader::HexMode::kStrict);
  Check(strict.outcome.result == strictExpected.result && strict.outcome.line == strictExpected.line);
  Check(RecordsOf(strict) == strictExpected.records);
  Check(strict.outcome.message.empty() == (strictExpected.result == hexloader::kConvertOk));
  if (strictExpected.result == hexloader::kConvertOk) {
    Check(lenient.outcome.result == hexloader::kConvertOk && RecordsOf(lenient) == strictExpected.records);
  }
}

// CRC-16/CCITT-FALSE from its definition: the remainder of each leading
// byte is worked out bit by bit once, then applied a byte at a time. Its
// loop over the whole image has nothing to steer the fuzzer by, so it is
// left without coverage callbacks (they cost more than the loop itself).
__attribute__((no_sanitize("coverage"))) uint16_t Crc(const std::vector<uint8_t>& bytes) {
  static const std::array<uint16_t, 256> remainders = [] {
    std::array<uint16_t, 256> table{};
    for (uint32_t byte = 0; byte < 256; ++byte) {
      uint16_t crc = 0;
      for (int bit = 7; bit >= 0; --bit) {
        const bool feedback = ((crc >> 15) & 1) != ((byte >> bit) & 1);
        crc = static_cast<uint16_t>(crc << 1);
        if (feedback) crc ^= 0x1021;
      }
      table[byte] = crc;
    }
    return table;
  }();
  uint16_t crc = 0xFFFF;
  for (uint8_t byte : bytes) {
    crc = static_cast<uint16_t>((crc << 8) ^ remainders[static_cast<uint8_t>((crc >> 8) ^ byte)]);
  }
  return crc;
}

bool UsesFiles(std::string_view text) { return std::hash<std::string_view>{}(text) % kFileEvery == 0; }

bool WriteFile(const std::string& path, const void* data, size_t size) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  const bool ok = std::fwrite(data, 1, size, file) == size;
  return std::fclose(file) == 0 && ok;
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::vector<uint8_t> bytes;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return bytes;
  uint8_t buffer[4096];
  for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) bytes.insert(bytes.end(), buffer, buffer + got);
  std::fclose(file);
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const uint32_t imageSize = kImageSizes[size % 3];
  const bool earlierBin = (size / 3) % 2 == 0;
  const Expected expected = ReadIndependently(text, imageSize);

  std::vector<uint8_t> placedImage(imageSize, 0);
  const hexloader::RecordOutcome placed = hexloader::PlaceHexRecords(text, placedImage.data(), imageSize, nullptr);
  Check(placed.result == expected.result && placed.line == expected.line);
  if (expected.result == hexloader::kConvertOk) {
    Check(placed.message.empty() && placedImage == expected.image);
  } else {
    Check(!placed.message.empty());
  }
  if (expected.result == hexloader::kAddressBeyondImage) {
    Check(placed.address >= imageSize && (!expected.address || placed.address == *expected.address));
  }

  CheckDataRecords(text, imageSize, expected);

  // The image with the configuration bytes, as the BIN file is to hold it.
  std::vector<uint8_t> image;
  if (expected.result == hexloader::kConvertOk) {
    image = expected.image;
    std::memcpy(image.data() + imageSize - sizeof kConfig, kConfig, sizeof kConfig);
  }
  std::vector<uint8_t> converted;
  const hexloader::ConvertOutcome inMemory =
      hexloader::ConvertHexText(text, imageSize, kConfig, sizeof kConfig, converted, nullptr);
  Check(inMemory.result == expected.result && inMemory.line == expected.line);
  Check(converted == image);
  if (expected.result != hexloader::kConvertOk) {
    Check(inMemory.address == placed.address && inMemory.message == placed.message);
  }
  const uint16_t checksum = expected.result == hexloader::kConvertOk ? Crc(image) : 0;
  Check(inMemory.checksum == checksum);
  if (!UsesFiles(text)) return 0;

  static const fuzz::ScratchDir dir("hexloader");
  fuzz::ScratchFiles files(dir);
  const std::string hexPath = files.Path("in.hex");
  const std::string binPath = files.Path("out.bin");
  Check(WriteFile(hexPath, data, size));
  if (earlierBin) Check(WriteFile(binPath, kEarlierBin, std::strlen(kEarlierBin)));
  const hexloader::ConvertOutcome outcome =
      hexloader::ConvertHexFile(hexPath.c_str(), binPath.c_str(), imageSize, kConfig, sizeof kConfig, nullptr);
  Check(outcome.result == expected.result && outcome.line == expected.line);
  // Only the HEX file and the BIN file (when there is one) are in the folder.
  const bool binExpected = earlierBin || outcome.result == hexloader::kConvertOk;
  Check(dir.EntryCount() == (binExpected ? 2u : 1u));
  Check(std::filesystem::exists(binPath) == binExpected);

  const std::vector<uint8_t> bin = ReadFile(binPath);
  if (outcome.result == hexloader::kConvertOk) {
    Check(bin == image);
    Check(outcome.checksum == checksum);
  } else if (earlierBin) {
    Check(bin == std::vector<uint8_t>(kEarlierBin, kEarlierBin + std::strlen(kEarlierBin)));
  }
  return 0;
}
