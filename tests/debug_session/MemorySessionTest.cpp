// Memory and registers through the exports, checked against the simulated
// target's own core: every space read and written, the external-data windows
// and their gaps, registers of the bank PSW selects, the register pane.
#include <cstdio>
#include <cstring>
#include <string>

#include "SessionFixture.h"

namespace morvid::test::session {
namespace {

using core8051::Cpu8051;

constexpr uint8_t kPswRegister = 0xD0;
constexpr uint8_t kP1 = 0x90;
constexpr uint8_t kB = 0xF0;
constexpr uint8_t kDpl = 0x82;
constexpr uint8_t kDph = 0x83;
constexpr uint8_t kBank2 = 0x10;  // PSW RS1:RS0 = 10
constexpr uint32_t kRegAcc = 0x14;
constexpr uint32_t kRegDptr = 0x18;
constexpr uint32_t kPaneRefresh = 0x80000000u;
constexpr uint32_t kPaneDisplay = 0;

struct SpaceCase {
  const char* name;
  uint32_t address;  // TargetAddress of the first byte
  uint32_t size;
  uint8_t (*peek)(const Cpu8051&, uint32_t offset);
  void (*poke)(Cpu8051&, uint32_t offset, uint8_t value);
};

const SpaceCase kSpaces[] = {
    {"data 0x00-0x7F", kDataSpace, 0x80,
     [](const Cpu8051& cpu, uint32_t i) { return cpu.ReadDirect(static_cast<uint8_t>(i)); },
     [](Cpu8051& cpu, uint32_t i, uint8_t v) { cpu.WriteDirect(static_cast<uint8_t>(i), v); }},
    {"idata 0x00-0xFF", kIdataSpace, 0x100,
     [](const Cpu8051& cpu, uint32_t i) { return cpu.ReadIndirect(static_cast<uint8_t>(i)); },
     [](Cpu8051& cpu, uint32_t i, uint8_t v) { cpu.WriteIndirect(static_cast<uint8_t>(i), v); }},
    {"xdata 0x0000-0x0FFF", kXdataSpace, 0x1000,
     [](const Cpu8051& cpu, uint32_t i) { return cpu.ReadXdata(static_cast<uint16_t>(i)); },
     [](Cpu8051& cpu, uint32_t i, uint8_t v) { cpu.WriteXdata(static_cast<uint16_t>(i), v); }},
    {"xdata 0x4000-0x40FF", kXdataSpace | 0x4000, 0x100,
     [](const Cpu8051& cpu, uint32_t i) { return cpu.ReadXdata(static_cast<uint16_t>(0x4000 + i)); },
     [](Cpu8051& cpu, uint32_t i, uint8_t v) { cpu.WriteXdata(static_cast<uint16_t>(0x4000 + i), v); }},
};

uint8_t Pattern(uint32_t seed, uint32_t i) { return static_cast<uint8_t>(seed + i * 7 + (i >> 8)); }

TEST_F(DebugSession, EverySpaceReadsAndWritesTheTargetsOwnMemory) {
  // Reads first (nothing of these spaces is cached yet): the bytes the
  // target holds come back through the exports.
  for (const SpaceCase& space : kSpaces) {
    OnTarget([&](Cpu8051& cpu) {
      for (uint32_t i = 0; i < space.size; ++i) space.poke(cpu, i, Pattern(0x11, i));
    });
    std::vector<uint8_t> bytes(space.size, 0xCC);
    ASSERT_EQ(Read(space.address, bytes), 0) << space.name;
    for (uint32_t i = 0; i < space.size; ++i) {
      ASSERT_EQ(bytes[i], Pattern(0x11, i)) << space.name << " byte " << i;
    }
  }
  // Writes land in the target.
  for (const SpaceCase& space : kSpaces) {
    std::vector<uint8_t> bytes(space.size);
    for (uint32_t i = 0; i < space.size; ++i) bytes[i] = Pattern(0x5A, i);
    ASSERT_EQ(Write(space.address, bytes), 0) << space.name;
    OnTarget([&](Cpu8051& cpu) {
      for (uint32_t i = 0; i < space.size; ++i) {
        ASSERT_EQ(space.peek(cpu, i), Pattern(0x5A, i)) << space.name << " byte " << i;
      }
    });
  }
  EXPECT_EQ(host_.CountPosts(5), 0);
  EXPECT_EQ(host_.Output().find("write fail"), std::string::npos);
}

TEST_F(DebugSession, CodeIsReadFromFlashAndNeverWritten) {
  std::vector<uint8_t> code(0x140);
  ASSERT_EQ(Read(Code(kTick), code), 0);
  OnTarget([&](Cpu8051& cpu) {
    for (uint32_t i = 0; i < code.size(); ++i) ASSERT_EQ(code[i], cpu.ReadCode(static_cast<uint16_t>(kTick + i))) << i;
  });
  EXPECT_EQ(code[kSpin - kTick], 0x80);  // sjmp
  EXPECT_EQ(code[kSpin - kTick + 1], 0xFE);

  ASSERT_EQ(Write(Code(kTick), {0x00, 0x00}), 0);
  OnTarget([](Cpu8051& cpu) { EXPECT_EQ(cpu.ReadCode(kTick), 0x05); });  // inc direct, unchanged

  // Above 0x8000 nothing is transferred and the bytes read as 0.
  std::vector<uint8_t> high(16, 0xCC);
  ASSERT_EQ(Read(Code(0x8000), high), 0);
  EXPECT_EQ(high, std::vector<uint8_t>(16, 0));
}

TEST_F(DebugSession, SfrsAreReadAndWrittenOneByOneAndDirectReadsSplitAtTheSfrBoundary) {
  OnTarget([](Cpu8051& cpu) {
    cpu.WriteSfr(kB, 0x5B);
    cpu.WriteSfr(kDpl, 0x34);
    cpu.WriteSfr(kDph, 0x12);
    for (uint8_t i = 0x70; i < 0x80; ++i) cpu.WriteDirect(i, static_cast<uint8_t>(0xA0 + i));
  });
  std::vector<uint8_t> sfrs(0x80);
  ASSERT_EQ(Read(kDataSpace | 0x80, sfrs), 0);
  OnTarget([&](Cpu8051& cpu) {
    for (uint32_t i = 0; i < sfrs.size(); ++i) {
      ASSERT_EQ(sfrs[i], cpu.ReadSfr(static_cast<uint8_t>(0x80 + i))) << "SFR 0x" << std::hex << 0x80 + i;
    }
  });
  EXPECT_EQ(sfrs[kB - 0x80], 0x5B);

  // 0x70 for 0x20 bytes: RAM 0x70-0x7F, then SFRs 0x80-0x8F.
  std::vector<uint8_t> across(0x20);
  ASSERT_EQ(Read(kDataSpace | 0x70, across), 0);
  for (uint32_t i = 0; i < 0x10; ++i) EXPECT_EQ(across[i], static_cast<uint8_t>(0xA0 + 0x70 + i)) << i;
  EXPECT_EQ(across[0x10 + (kDpl - 0x80)], 0x34);
  EXPECT_EQ(across[0x10 + (kDph - 0x80)], 0x12);

  // Two bytes at P1: byte 0 to 0x90, byte 1 to 0x91.
  ASSERT_EQ(Write(kDataSpace | kP1, {0x12, 0x34}), 0);
  OnTarget([](Cpu8051& cpu) {
    EXPECT_EQ(cpu.ReadSfr(kP1), 0x12);
    EXPECT_EQ(cpu.ReadSfr(kP1 + 1), 0x34);
  });
  // SFRs are never served from a cache: a change in the target shows at once.
  OnTarget([](Cpu8051& cpu) { cpu.WriteSfr(kP1, 0x77); });
  std::vector<uint8_t> p1(1);
  ASSERT_EQ(Read(kDataSpace | kP1, p1), 0);
  EXPECT_EQ(p1[0], 0x77);
}

// A direct read across 0x80 is two transfers of different kinds; their order
// on the ICE is fixed (the internal RAM part, then the SFRs from the highest
// down), whichever way the compiler evaluates expressions. Each case starts
// below the RAM bytes read before, so none is served from the cache.
TEST_F(DebugSession, DirectReadAcrossTheSfrBoundaryReadsRamFirstThenSfrsFromTheTop) {
  constexpr uint8_t kSectorRead = 0x28;
  for (const auto& [start, count] : {std::pair<uint8_t, uint32_t>{0x7F, 0x02}, {0x70, 0x20}, {0x40, 0xC0}}) {
    SCOPED_TRACE(::testing::Message() << "from 0x" << std::hex << int(start) << " for 0x" << count);
    Ice().ClearCommandLog();
    std::vector<uint8_t> bytes(count);
    ASSERT_EQ(Read(kDataSpace | start, bytes), 0);
    const std::vector<simice::CommandRecord> log = Ice().CommandLog();
    const uint32_t ramBytes = 0x80u - start;
    const uint32_t sfrBytes = count - ramBytes;
    ASSERT_EQ(log.size(), 1 + sfrBytes) << DescribeCommands(Ice(), log.size());
    EXPECT_EQ(log[0].subop(), kSectorRead);
    EXPECT_EQ(log[0].cdb[6], 1) << "internal RAM first";
    EXPECT_EQ(log[0].cdb[5], start);
    EXPECT_EQ(log[0].cdb[8], ramBytes);
    for (uint32_t i = 0; i < sfrBytes; ++i) {
      EXPECT_EQ(log[1 + i].cdb[6], 4) << i;
      EXPECT_EQ(log[1 + i].cdb[5], 0x80 + sfrBytes - 1 - i) << i;
    }
  }
}

TEST_F(DebugSession, ExternalDataGapsReadAsZeroAndSwallowWrites) {
  OnTarget([](Cpu8051& cpu) {
    for (uint32_t a = 0x0F80; a < 0x4100; ++a) cpu.WriteXdata(static_cast<uint16_t>(a), static_cast<uint8_t>(a ^ 0xEE));
  });
  auto expected = [](uint32_t a) { return static_cast<uint8_t>(a ^ 0xEE); };

  // 300 bytes from 0x0F80: the window's last 0x80 bytes, then zeros.
  std::vector<uint8_t> low(300, 0xCC);
  ASSERT_EQ(Read(kXdataSpace | 0x0F80, low), 0);
  for (uint32_t i = 0; i < low.size(); ++i) {
    ASSERT_EQ(low[i], i < 0x80 ? expected(0x0F80 + i) : 0) << "offset 0x" << std::hex << 0x0F80 + i;
  }
  // 256 bytes from 0x3F80: zeros, then the first 0x80 bytes of 0x4000.
  std::vector<uint8_t> high(256, 0xCC);
  ASSERT_EQ(Read(kXdataSpace | 0x3F80, high), 0);
  for (uint32_t i = 0; i < high.size(); ++i) {
    ASSERT_EQ(high[i], i < 0x80 ? 0 : expected(0x3F80 + i)) << "offset 0x" << std::hex << 0x3F80 + i;
  }
  // Paged external data reads the same memory.
  std::vector<uint8_t> paged(16);
  ASSERT_EQ(Read(kPdataSpace | 0x0F80, paged), 0);
  for (uint32_t i = 0; i < paged.size(); ++i) EXPECT_EQ(paged[i], expected(0x0F80 + i)) << i;

  // A write into the gap succeeds and leaves the target alone.
  ASSERT_EQ(Write(kXdataSpace | 0x2000, {0x01, 0x02, 0x03}), 0);
  OnTarget([&](Cpu8051& cpu) { EXPECT_EQ(cpu.ReadXdata(0x2000), expected(0x2000)); });
  EXPECT_EQ(host_.CountPosts(5), 0);
}

// The pane item with this number in the host's copy of the definition.
MorvidRegisterItem* PaneItem(MorvidRegisterPaneDefinition* pane, uint16_t number) {
  for (uint32_t i = 0; i < pane->itemCount; ++i) {
    if (pane->items[i].number == number) return &pane->items[i];
  }
  return nullptr;
}

std::string Hex(const char* format, unsigned value) {
  char text[16];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

TEST_F(DebugSession, RegistersFollowThePswBankAndThePaneShowsTheTarget) {
  OnTarget([](Cpu8051& cpu) {
    cpu.WriteDirect(kPswRegister, kBank2);
    for (uint8_t n = 0; n < 8; ++n) {
      cpu.WriteDirect(n, static_cast<uint8_t>(0xB0 + n));          // bank 0
      cpu.WriteDirect(kBank2 + n, static_cast<uint8_t>(0x20 + n));  // bank 2
    }
    cpu.WriteSfr(0xE0, 0x99);  // ACC
    cpu.WriteSfr(kB, 0x42);
    cpu.WriteSfr(kDpl, 0xCD);
    cpu.WriteSfr(kDph, 0xAB);
    cpu.SetPc(kStageB);
  });

  for (uint32_t n = 0; n < 8; ++n) {
    uint8_t value = 0;
    ASSERT_EQ(AG_RegAcc(1, n, &value), 0u);
    EXPECT_EQ(value, 0x20 + n) << "R" << n << " of bank 2";
  }
  uint16_t dptr = 0;
  ASSERT_EQ(AG_RegAcc(1, kRegDptr, &dptr), 0u);
  EXPECT_EQ(dptr, 0xABCD);
  uint32_t pc = 0;
  ASSERT_EQ(AG_RegAcc(1, 0x500, &pc), 0u);
  EXPECT_EQ(pc, Code(kStageB));

  // A register write lands in the bank PSW selects; the other banks stay.
  uint8_t r3 = 0x5E;
  ASSERT_EQ(AG_RegAcc(2, 3, &r3), 0u);
  uint8_t acc = 0x3C;
  ASSERT_EQ(AG_RegAcc(2, kRegAcc, &acc), 0u);
  OnTarget([](Cpu8051& cpu) {
    EXPECT_EQ(cpu.ReadDirect(kBank2 + 3), 0x5E);
    EXPECT_EQ(cpu.ReadDirect(3), 0xB3);
    EXPECT_EQ(cpu.A(), 0x3C);
    EXPECT_EQ(cpu.ReadDirect(kBank2 + 4), 0x24);  // written back unchanged
  });

  // The pane: a refresh, then every item displays the target's values.
  MorvidRegisterPaneDefinition* pane = host_.pane;
  ASSERT_NE(pane, nullptr);
  pane->read(&pane->items[0], kPaneRefresh);
  EXPECT_EQ(host_.pcSlot, Code(kStageB));
  for (uint32_t i = 0; i < pane->itemCount; ++i) pane->read(&pane->items[i], kPaneDisplay);
  for (uint16_t n = 0; n < 8; ++n) {
    EXPECT_EQ(PaneItem(pane, n)->valueText, Hex("0x%02x", n == 3 ? 0x5E : 0x20 + n)) << n;
  }
  EXPECT_EQ(PaneItem(pane, 0x10)->valueText, Hex("0x%02x", 0x3C));
  EXPECT_EQ(PaneItem(pane, 0x11)->valueText, Hex("0x%02x", 0x42));
  EXPECT_EQ(PaneItem(pane, 0x12)->valueText, Hex("0x%02x", 0x07));  // SP after reset
  EXPECT_EQ(PaneItem(pane, 0x13)->valueText, Hex("0x%04x", 0xABCD));
  EXPECT_EQ(PaneItem(pane, 0x14)->valueText, Hex("0x%04x", kStageB));
  EXPECT_EQ(PaneItem(pane, 0x100)->valueText, Hex("0x%02x", TargetPsw()));
  EXPECT_EQ(PaneItem(pane, 0x104)->valueText, std::string("2       "));  // rs

  // Editing "rs" changes PSW in the target.
  MorvidRegisterItem* rs = PaneItem(pane, 0x104);
  ASSERT_NE(rs, nullptr);
  ASSERT_STREQ(rs->name, "rs");
  const uint32_t bank1 = 1;
  ASSERT_EQ(pane->write(rs, &bank1), 1);
  EXPECT_EQ(TargetPsw() & 0x18, 0x08);
  EXPECT_EQ(host_.CountPosts(5), 0);
}

}  // namespace
}  // namespace morvid::test::session
