// The loader against references it does not share code with: objcopy's
// images of real sdcc programs and a bit-by-bit CRC.
#include <gtest/gtest.h>

#include <string>

#include "hex_test_support.h"
#include "hexloader/HexLoader.h"
#include "temp_dir.h"

namespace {

TEST(Crc16CcittFalse, CheckValueAndEmptyInput) {
  const std::string check = "123456789";
  EXPECT_EQ(hexloader::Crc16CcittFalse(reinterpret_cast<const uint8_t*>(check.data()), check.size()), 0x29B1);
  const std::string abc = "abc";
  EXPECT_EQ(hexloader::Crc16CcittFalse(reinterpret_cast<const uint8_t*>(abc.data()), abc.size()), 0x514A);
  EXPECT_EQ(hexloader::Crc16CcittFalse(nullptr, 0), 0xFFFF);
}

TEST(Crc16CcittFalse, MatchesTheBitwiseDefinition) {
  Bytes data(0x8000);
  uint32_t state = 12345;
  for (uint8_t& b : data) {
    state = state * 1103515245u + 12345u;
    b = static_cast<uint8_t>(state >> 16);
  }
  for (size_t length : {size_t{1}, size_t{2}, size_t{255}, size_t{256}, data.size()}) {
    EXPECT_EQ(hexloader::Crc16CcittFalse(data.data(), length), BitwiseCrc16(Bytes(data.begin(), data.begin() + length)))
        << length;
  }
  const Bytes zeros(0x4000, 0);
  EXPECT_EQ(hexloader::Crc16CcittFalse(zeros.data(), zeros.size()), BitwiseCrc16(zeros));
}

#if defined(MORVID_OBJCOPY_COUNTER)
struct Program {
  const char* hex;
  const char* objcopyImage;
  uint32_t imageSize;
};

// objcopy fills gaps and the tail with 0; with no configuration bytes given
// the loader's last four bytes are 0 too, so the files must be equal.
TEST(HexReference, SdccProgramsMatchObjcopy) {
  const Program programs[] = {{MORVID_HEX_COUNTER, MORVID_OBJCOPY_COUNTER, 0x4000},
                              {MORVID_HEX_SESSION, MORVID_OBJCOPY_SESSION, 0x8000}};
  TempDir dir;
  for (const Program& program : programs) {
    const std::string binPath = dir.Path("program.bin");
    const hexloader::ConvertOutcome outcome =
        hexloader::ConvertHexFile(program.hex, binPath.c_str(), program.imageSize, nullptr, 0, nullptr);
    ASSERT_EQ(outcome.result, hexloader::kConvertOk) << program.hex << ": " << outcome.message;
    const Bytes reference = ReadBytes(program.objcopyImage);
    ASSERT_EQ(reference.size(), program.imageSize) << program.objcopyImage;
    EXPECT_EQ(ReadBytes(binPath), reference) << program.hex;
    EXPECT_EQ(outcome.checksum, BitwiseCrc16(reference)) << program.hex;
  }
}
#else
TEST(HexReference, SdccProgramsMatchObjcopy) { GTEST_SKIP() << "objcopy was not found when the build was configured"; }
#endif

}  // namespace
