// The register record: SFR image read-modify-write and the bank PSW selects.
#include "LinkFixture.h"

namespace kvcomm::test {
namespace {

// Keeps only the sector reads (sub 0x28) and writes (sub 0x2A), so any other command the link
// sends does not shift the indexes.
std::vector<RecordedCommand> SectorCommands(const std::vector<RecordedCommand>& all) {
  std::vector<RecordedCommand> sectors;
  for (const auto& c : all) {
    if (c.sub() == 0x28 || c.sub() == 0x2A) sectors.push_back(c);
  }
  return sectors;
}

// Holds SFR addresses 0x80 to 0xFF at index address minus 0x80. Each byte equals its own address,
// except the named registers and the given PSW.
std::vector<uint8_t> SfrImage(uint8_t psw) {
  std::vector<uint8_t> image(128);
  for (uint32_t i = 0; i < 128; ++i) image[i] = static_cast<uint8_t>(0x80 + i);
  image[0x81 - 0x80] = 0x2F;  // SP
  image[0x82 - 0x80] = 0x34;  // DPL
  image[0x83 - 0x80] = 0x12;  // DPH
  image[0xD0 - 0x80] = psw;
  image[0xE0 - 0x80] = 0xAA;  // ACC
  image[0xF0 - 0x80] = 0xBB;  // B
  return image;
}

TEST_F(LinkTest, ReadTakesR0ToR7FromTheBankPswSelects) {
  // PSW bits 3 and 4 (mask 0x18) pick the bank. 0xD1 also has other bits set, but 0xD1 & 0x18 =
  // 0x10, so R0 must read 0xA0 + 0x10 = 0xB0.
  for (uint8_t psw : {0x00, 0x08, 0x10, 0x18, 0xD1}) {
    SCOPED_TRACE(::testing::Message() << "psw " << int(psw));
    dev_.commands.clear();
    dev_.answers.clear();
    std::vector<uint8_t> banks(32);
    for (uint32_t i = 0; i < 32; ++i) banks[i] = static_cast<uint8_t>(0xA0 + i);
    Answer(0xFD, 0x28, kvusb::kResultOk, SfrImage(psw));
    Answer(0xFD, 0x28, kvusb::kResultOk, banks);

    CpuRegisters regs;
    ASSERT_EQ(link_->AccessRegisters(regs, false), kvusb::kResultOk);
    EXPECT_EQ(regs.sp, 0x2F);
    EXPECT_EQ(regs.dpl, 0x34);
    EXPECT_EQ(regs.dph, 0x12);
    EXPECT_EQ(regs.psw, psw);
    EXPECT_EQ(regs.acc, 0xAA);
    EXPECT_EQ(regs.b, 0xBB);
    const uint8_t bank = psw & 0x18;
    for (int i = 0; i < 8; ++i) EXPECT_EQ(regs.r[i], uint8_t(0xA0 + bank + i)) << i;

    const auto sent = SectorCommands(Commands());
    ASSERT_EQ(sent.size(), 2u);
    // The SFR image is read from 0x80 with byte 6 set to 4 and a count of 128. All four banks come
    // as 32 bytes from address 0 with byte 6 set to 1.
    EXPECT_EQ(sent[0].cdb, ExpectedCdb({{0, 0xFD}, {1, 0x28}, {5, 0x80}, {6, 4}, {8, 128}}));
    EXPECT_EQ(sent[1].cdb, ExpectedCdb({{0, 0xFD}, {1, 0x28}, {6, 1}, {8, 32}}));
  }
}

TEST_F(LinkTest, WriteUpdatesTheImageAndPutsR0ToR7AtTheNewBank) {
  for (uint8_t psw : {0x00, 0x08, 0x10, 0x18}) {
    SCOPED_TRACE(::testing::Message() << "psw " << int(psw));
    dev_.commands.clear();
    dev_.answers.clear();
    // A write first reads the current image, with PSW 0, then writes it back with the new values,
    // so the other SFRs keep what was read.
    Answer(0xFD, 0x28, kvusb::kResultOk, SfrImage(0x00));

    CpuRegisters regs;
    for (int i = 0; i < 8; ++i) regs.r[i] = static_cast<uint8_t>(0x51 + i);
    regs.sp = 0x60;
    regs.dpl = 0x01;
    regs.dph = 0x02;
    regs.psw = psw;
    regs.acc = 0x03;
    regs.b = 0x04;
    ASSERT_EQ(link_->AccessRegisters(regs, true), kvusb::kResultOk);

    const auto sent = SectorCommands(Commands());
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[1].cdb, ExpectedCdb({{0, 0xFD}, {1, 0x2A}, {5, 0x80}, {6, 4}, {8, 128}}));
    std::vector<uint8_t> image = SfrImage(psw);
    image[0x81 - 0x80] = 0x60;
    image[0x82 - 0x80] = 0x01;
    image[0x83 - 0x80] = 0x02;
    image[0xE0 - 0x80] = 0x03;
    image[0xF0 - 0x80] = 0x04;
    image.resize(512, 0xFF);
    EXPECT_EQ(sent[1].dataOut, image);

    // The bank base here equals the PSW itself, so R0 to R7 go to address psw, 8 bytes padded with
    // 0xFF to a sector.
    EXPECT_EQ(sent[2].cdb, ExpectedCdb({{0, 0xFD}, {1, 0x2A}, {5, psw}, {6, 1}, {8, 8}}));
    std::vector<uint8_t> bank = {0x51, 0x52, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58};
    bank.resize(512, 0xFF);
    EXPECT_EQ(sent[2].dataOut, bank);
  }
}

TEST_F(LinkTest, RegisterAccessStopsAtTheFirstFailure) {
  Answer(0xFD, 0x28, kvusb::kResultCheckCondition);
  CpuRegisters regs;
  regs.sp = 0x55;
  // A failed image read leaves regs untouched and sends nothing more.
  EXPECT_EQ(link_->AccessRegisters(regs, false), kvusb::kResultCheckCondition);
  EXPECT_EQ(regs.sp, 0x55);
  EXPECT_EQ(SectorCommands(Commands()).size(), 1u);

  dev_.commands.clear();
  dev_.answers.clear();
  Answer(0xFD, 0x2A, kvusb::kResultOsFailure);
  // On a write, the image read succeeds and the image write fails, so the bank write is never
  // sent.
  EXPECT_EQ(link_->AccessRegisters(regs, true), kvusb::kResultOsFailure);
  EXPECT_EQ(SectorCommands(Commands()).size(), 2u);
}

}  // namespace
}  // namespace kvcomm::test
