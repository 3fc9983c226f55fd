// The option model of every Register Config class: what it takes over from
// the record, what it forces, what it stores and the four bytes it encodes.
// Expected bytes are worked out by hand from the field layouts of the classes.
#include <gtest/gtest.h>

#include <array>
#include <initializer_list>
#include <utility>
#include <vector>

#include "chipconfig/ChipCatalogue.h"
#include "chipconfig/OptionModel.h"

namespace chipconfig {
namespace {

using Bytes4 = std::array<uint8_t, 4>;

// Builds a record whose bytes are all 0 apart from the listed (index, value) pairs. A later pair
// with the same index overwrites an earlier one.
ChipOptions Record(std::initializer_list<std::pair<std::size_t, uint8_t>> values) {
  ChipOptions record{};
  for (const auto& [n, value] : values) record.bytes[n] = value;
  return record;
}

// Copies a whole kChipOptionsSize table into a record, so kP and kQ can be kept as constexpr
// arrays.
ChipOptions FromArray(const std::array<uint8_t, kChipOptionsSize>& bytes) {
  ChipOptions record{};
  for (std::size_t n = 0; n < kChipOptionsSize; ++n) record.bytes[n] = bytes[n];
  return record;
}

// Loads the record into a fresh model for the chip and returns ConfigBytes with no separate Encode
// call. The four bytes are therefore the ones the load itself encodes. A failed load is reported
// with the chip code and still returns the model's bytes.
Bytes4 Load(int32_t chip, const ChipOptions& record) {
  OptionModel model = OptionModel::ForChip(chip);
  EXPECT_EQ(model.LoadOptions(&record), 1) << "chip " << chip;
  return model.ConfigBytes();
}

// Two records that together set every field to a value that tells its
// neighbours apart: lock on, full protection in P and partial (sector 9) in Q.
//                                         0  1  2  3  4  5  6  7  8  9 10 11 12 13 14 15 16 17 18 19
constexpr std::array<uint8_t, kChipOptionsSize> kP = {1, 0, 0, 9, 0, 1, 0, 2, 1, 1, 0, 2, 1, 1, 0, 0, 1, 0, 1, 0};
// Between P and Q most bytes swap 0 and 1, and the multi-valued bytes 7, 8, 11 and 12 swap 1 and
// 2. A field read from a neighbouring byte, or shifted into a neighbour's bits, therefore changes
// at least one expected byte.
constexpr std::array<uint8_t, kChipOptionsSize> kQ = {1, 1, 1, 0, 9, 0, 1, 1, 2, 0, 1, 1, 2, 0, 1, 1, 0, 1, 0, 0};

// One chip with the four configuration bytes expected after loading kP and after loading kQ.
struct EncodingCase {
  int32_t chip;
  Bytes4 fromP;
  Bytes4 fromQ;
};

// Chips of a shared class, such as TK9121 to TK9130, expect the same bytes. TK7326 and TK7356
// share a class yet differ in byte 2 (0x90 against 0x80), because the chip code chooses their
// forced values.
TEST(OptionModel, EveryChipEncodesEveryFieldOfItsClass) {
  const EncodingCase cases[] = {
      {kChipTKC7300, {0x58, 0xA1, 0x81, 0x7F}, {0xA6, 0x52, 0x60, 0x09}},
      {kChipTK7320, {0x00, 0xA1, 0x82, 0xFF}, {0x00, 0x52, 0x64, 0x89}},
      {kChipTK7321, {0x00, 0xA1, 0x92, 0xFF}, {0x00, 0x52, 0x64, 0x89}},
      {kChipTK7342, {0x00, 0xA1, 0x92, 0xFF}, {0x00, 0x56, 0x64, 0x89}},
      {kChipTK2410, {0x00, 0xA1, 0x92, 0xFF}, {0x00, 0x56, 0x6C, 0x89}},
      {kChipTK7310, {0x00, 0xA0, 0x82, 0xFF}, {0x00, 0x50, 0x24, 0x89}},
      {kChipTK7325, {0x00, 0xA1, 0x92, 0xFF}, {0x00, 0x46, 0x64, 0x89}},
      {kChipTK7335, {0x00, 0xA1, 0x92, 0xFF}, {0x00, 0x46, 0x64, 0x89}},
      {kChipTK9121, {0x00, 0xA1, 0x92, 0xFF}, {0x00, 0x46, 0x64, 0x89}},
      {kChipTK9131, {0x00, 0xA1, 0x92, 0xFF}, {0x00, 0x46, 0x64, 0x89}},
      {kChipTK9120, {0x00, 0xA1, 0x92, 0xFF}, {0x00, 0x46, 0x64, 0x89}},
      {kChipTK9130, {0x00, 0xA1, 0x92, 0xFF}, {0x00, 0x46, 0x64, 0x89}},
      {kChipTK7326, {0x58, 0x91, 0x90, 0xFF}, {0xA6, 0x46, 0x70, 0x89}},
      {kChipTK7356, {0x58, 0x91, 0x80, 0xFF}, {0xA6, 0x46, 0x60, 0x89}},
      {kChipTK7371, {0x00, 0x81, 0x80, 0xFF}, {0x00, 0x62, 0x60, 0x89}},
  };
  // Each record is checked separately, so one failing chip reports which of the two records broke
  // it.
  for (const EncodingCase& c : cases) {
    EXPECT_EQ(Load(c.chip, FromArray(kP)), c.fromP) << "record P, chip " << c.chip;
    EXPECT_EQ(Load(c.chip, FromArray(kQ)), c.fromQ) << "record Q, chip " << c.chip;
  }
}

// Codes outside the catalogue, both past the end (16) and negative (-1), map to kNone just like
// kChipUnknown.
TEST(OptionModel, ChipsMapToTheirDialogClass) {
  const std::pair<int32_t, OptionClass> cases[] = {
      {kChipUnknown, OptionClass::kNone},  {kChipTKC7300, OptionClass::kTk73xx}, {kChipTK7320, OptionClass::kTk7310},
      {kChipTK7321, OptionClass::kTk7311}, {kChipTK7342, OptionClass::kTk7312},  {kChipTK2410, OptionClass::kTk2410},
      {kChipTK7310, OptionClass::kTk7310L}, {kChipTK7325, OptionClass::kTk7325}, {kChipTK7335, OptionClass::kTk7335},
      {kChipTK9121, OptionClass::kTk9111}, {kChipTK9131, OptionClass::kTk9111},  {kChipTK9120, OptionClass::kTk9110},
      {kChipTK9130, OptionClass::kTk9110}, {kChipTK7326, OptionClass::kTk7326},  {kChipTK7356, OptionClass::kTk7326},
      {kChipTK7371, OptionClass::kTk7371}, {16, OptionClass::kNone},             {-1, OptionClass::kNone},
  };
  for (const auto& [chip, optionClass] : cases) EXPECT_EQ(OptionClassOf(chip), optionClass) << chip;

  // A model for an unknown chip is invalid. Its load and store both return 0, and the store must
  // not write anything into the record it is given.
  OptionModel none = OptionModel::ForChip(kChipUnknown);
  ChipOptions record = FromArray(kP);
  // Copied before the calls so the whole record can be compared afterwards.
  const ChipOptions before = record;
  EXPECT_FALSE(none.IsValid());
  EXPECT_EQ(none.LoadOptions(&record), 0);
  EXPECT_EQ(none.StoreOptions(&record), 0);
  // Both records are turned into vectors so one assertion compares every byte and prints the full
  // contents on failure.
  EXPECT_EQ(std::vector<uint8_t>(record.bytes, record.bytes + kChipOptionsSize),
            std::vector<uint8_t>(before.bytes, before.bytes + kChipOptionsSize));
}

// The only byte set is LOCK_FULL, which is not encoded while the lock is disabled. TK7326 alone is
// expected to give 0x10 in byte 2, because that chip forces VBB_EN (byte 18) to 1 even on a zero
// record.
TEST(OptionModel, DefaultRecordEncodesNothing) {
  const ChipOptions defaults = Record({{kOptLockFull, 1}});
  // Walks every catalogued code from kChipTKC7300 up to, but not including, kChipCodeCount.
  for (int32_t chip = kChipTKC7300; chip < kChipCodeCount; ++chip) {
    const Bytes4 expected = chip == kChipTK7326 ? Bytes4{0x00, 0x00, 0x10, 0x00} : Bytes4{0x00, 0x00, 0x00, 0x00};
    EXPECT_EQ(Load(chip, defaults), expected) << "chip " << chip;
  }
}

// One lock setting (enable, partial flag, end sector), the lock byte it encodes, and the sector
// the model holds after loading it.
struct LockCase {
  int32_t chip;
  uint8_t enable, partial, sector;
  uint8_t lockByte;
  uint8_t limitedSector;  // option byte 4 after the load
};

// The rows show each chip's sector rule. TK7325 and TK7371 raise sector 0 to 1, giving 0x81.
// TK2410 limits 60 to 47 (0xAF). TK7342 and TK7310 limit 200 and 255 to 127. TKC7300 keeps 0 and
// 200 as entered. With the lock disabled, TK7325 encodes 0x00 and keeps sector 60.
TEST(OptionModel, LockByteOfEveryLockRule) {
  const LockCase cases[] = {
      {kChipTK7325, 0, 1, 60, 0x00, 60},  // protection off: no normalising either
      {kChipTK7325, 1, 0, 60, 0xFF, 60},  {kChipTK7325, 2, 0, 0, 0xFF, 0},
      {kChipTK7325, 1, 1, 0, 0x81, 1},    {kChipTK7325, 1, 1, 42, 0xAA, 42},
      {kChipTK7325, 1, 1, 200, 0xC8, 200}, {kChipTK7371, 1, 1, 0, 0x81, 1},
      {kChipTK2410, 1, 0, 5, 0xFF, 5},    {kChipTK2410, 1, 1, 60, 0xAF, 47},
      {kChipTK2410, 1, 1, 42, 0x2A, 42},  {kChipTK2410, 1, 1, 47, 0xAF, 47},
      {kChipTK2410, 1, 1, 0, 0x81, 1},    {kChipTK7342, 1, 1, 200, 0xFF, 127},
      {kChipTK7342, 1, 1, 42, 0x2A, 42},  {kChipTK7342, 1, 1, 126, 0xFE, 126},
      {kChipTK7310, 1, 1, 255, 0xFF, 127}, {kChipTK7310, 1, 1, 42, 0x2A, 42},
      {kChipTKC7300, 1, 0, 5, 0x7F, 5},   {kChipTKC7300, 1, 1, 5, 0x05, 5},
      {kChipTKC7300, 1, 1, 0, 0x00, 0},   {kChipTKC7300, 1, 1, 200, 0xC8, 200},
  };
  for (const LockCase& c : cases) {
    OptionModel model = OptionModel::ForChip(c.chip);
    // Only the three lock bytes are set, so nothing else in the record can affect byte 3.
    const ChipOptions record = Record({{kOptLockEnable, c.enable}, {kOptLockByte, c.partial}, {kOptLockEndSec, c.sector}});
    ASSERT_EQ(model.LoadOptions(&record), 1);
    EXPECT_EQ(model.ConfigBytes()[3], c.lockByte) << "chip " << c.chip << " sector " << int{c.sector};
    // The model's option byte is checked as well as the encoded byte, because the load writes the
    // limited sector back into the model.
    EXPECT_EQ(model.Byte(kOptLockEndSec), c.limitedSector) << "chip " << c.chip << " sector " << int{c.sector};
  }
}

// A sector limited at load is stored limited; one changed after the load is
// stored as entered, while the bytes encoded with the store are limited again.
TEST(OptionModel, StoredSectorIsTheOptionByteAtStoreTime) {
  // TK2410 loads sector 60, which the load limits to 47. The first store therefore writes 47.
  OptionModel model = OptionModel::ForChip(kChipTK2410);
  const ChipOptions loaded = Record({{kOptLockEnable, 1}, {kOptLockByte, 1}, {kOptLockEndSec, 60}});
  ASSERT_EQ(model.LoadOptions(&loaded), 1);
  ChipOptions record{};
  ASSERT_EQ(model.StoreOptions(&record), 1);
  EXPECT_EQ(record.bytes[kOptLockEndSec], 47);

  // A sector changed after the load is not limited by SetByte. The store writes 90 as entered, but
  // the bytes encoded during that store limit it to 47 again, so byte 3 is 0xAF as it was after
  // the load.
  model.SetByte(kOptLockEndSec, 90);
  ASSERT_EQ(model.StoreOptions(&record), 1);
  EXPECT_EQ(record.bytes[kOptLockEndSec], 90);
  EXPECT_EQ(model.ConfigBytes()[3], 0xAF);

  OptionModel tk7325 = OptionModel::ForChip(kChipTK7325);
  // The sector byte is left at 0. TK7325 raises it to 1 at load, so the store writes 1 over the 90
  // left in the reused record.
  const ChipOptions zeroSector = Record({{kOptLockEnable, 1}, {kOptLockByte, 1}});
  ASSERT_EQ(tk7325.LoadOptions(&zeroSector), 1);
  ASSERT_EQ(tk7325.StoreOptions(&record), 1);
  EXPECT_EQ(record.bytes[kOptLockEndSec], 1);
  EXPECT_EQ(tk7325.ConfigBytes()[3], 0x81);
}

// Out-of-range option bytes: each field takes only the low bits of its width.
TEST(OptionModel, FieldsAreMaskedToTheirWidth) {
  // Each case sets a single option byte to an out-of-range value. The expected bytes then show
  // only that field's masked bits, since every other field is 0.
  struct Case {
    int32_t chip;
    std::size_t optionByte;
    uint8_t value;
    Bytes4 expected;
  } cases[] = {
      {kChipTK7325, kOptLvwSel, 5, {0x00, 0x01, 0x00, 0x00}},    // not 0x05: bit 2 is EC_MODE's
      {kChipTK7325, kOptLvrSel, 6, {0x00, 0x80, 0x00, 0x00}},    // bits 7-6 only
      {kChipTK7325, kOptFckMode, 3, {0x00, 0x20, 0x00, 0x00}},   // bit 0 of the byte into bit 5
      {kChipTK7325, kOptFckMode, 2, {0x00, 0x00, 0x00, 0x00}},
      {kChipTK7325, kOptLvdEn, 2, {0x00, 0x00, 0x00, 0x00}},     // a 1-bit field takes bit 0
      {kChipTK7325, kOptXtCurCfg, 0xFF, {0x00, 0x00, 0x06, 0x00}},
      {kChipTK2410, kOptEcMode, 0xFE, {0x00, 0x00, 0x00, 0x00}},
      {kChipTK2410, kOptVbbEn, 0x03, {0x00, 0x00, 0x10, 0x00}},
      {kChipTKC7300, kOptXtGfCfg, 7, {0x0C, 0x00, 0x00, 0x00}},  // not into bit 4 (XT_CUR_CFG)
      {kChipTKC7300, kOptSpeed2, 0xFF, {0x40, 0x00, 0x00, 0x00}},
      {kChipTKC7300, kOptWdtRstEn, 0x11, {0x00, 0x10, 0x00, 0x00}},
      {kChipTK7326, kOptWdtBtEn, 2, {0x00, 0x00, 0x10, 0x00}},   // VBB level field stays 0
  };
  for (const Case& c : cases) {
    ChipOptions record = Record({{c.optionByte, c.value}});
    EXPECT_EQ(Load(c.chip, record), c.expected) << "chip " << c.chip << " byte " << c.optionByte;
  }
}

// Bytes the class takes over keep the record's value; the rest start at 0,
// apart from the class's forced values.
TEST(OptionModel, TakenOverAndForcedBytes) {
  // The bytes the class takes over from the record, plus the bytes it forces to fixed values.
  struct Case {
    int32_t chip;
    std::vector<std::size_t> taken;
    std::vector<std::pair<std::size_t, uint8_t>> forced;
  };
  // Inclusive on both ends: range(2, 8) yields 2 through 8.
  auto range = [](std::size_t first, std::size_t last) {
    std::vector<std::size_t> r;
    for (std::size_t n = first; n <= last; ++n) r.push_back(n);
    return r;
  };
  // Concatenates the pieces in order. Duplicates would be harmless, since membership is all that
  // is checked.
  auto join = [](std::initializer_list<std::vector<std::size_t>> parts) {
    std::vector<std::size_t> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
  };
  // TK7326 and TK7356 take the same bytes but force different values into bytes 18 and 19. TK7371
  // takes neither 10 to 14 nor 18.
  const Case cases[] = {
      {kChipTKC7300, range(0, 17), {}},
      {kChipTK7320, join({{0}, range(2, 8), {12}, range(15, 17)}), {}},
      {kChipTK7321, join({{0}, range(2, 8), {12}, range(15, 18)}), {}},
      {kChipTK7342, join({range(0, 8), {10, 12}, range(15, 18)}), {}},
      {kChipTK2410, join({range(0, 8), {10, 12}, range(15, 18)}), {}},
      {kChipTK7310, join({range(0, 5), {7, 12}, range(15, 17)}), {}},
      {kChipTK7325, join({{0}, range(2, 10), {12}, range(15, 18)}), {}},
      {kChipTK7335, join({{0}, range(2, 10), {12}, range(15, 18)}), {}},
      {kChipTK9121, join({{0}, range(2, 10), {12}, range(15, 18)}), {}},
      {kChipTK9130, join({{0}, range(2, 10), {12}, range(15, 18)}), {}},
      {kChipTK7326, join({{0}, range(2, 16)}), {{17, 0}, {18, 1}, {19, 13}}},
      {kChipTK7356, join({{0}, range(2, 16)}), {{17, 0}, {18, 19}, {19, 14}}},
      {kChipTK7371, join({{0}, range(2, 9), range(15, 17)}), {{18, 0}, {19, 15}}},
  };
  for (const Case& c : cases) {
    // Byte n holds n + 1; PRE_CHIP names the chip, so the same-chip values are taken.
    ChipOptions record{};
    // Byte n holds n + 1, so every taken byte is non-zero and cannot be confused with a byte the
    // class resets to 0.
    for (std::size_t n = 0; n < kChipOptionsSize; ++n) record.bytes[n] = static_cast<uint8_t>(n + 1);
    record.bytes[kOptPreChip] = static_cast<uint8_t>(c.chip);
    OptionModel model = OptionModel::ForChip(c.chip);
    // Sets the chip code before the load, as shared classes need it to choose their forced values.
    model.SetChipCode(c.chip);
    ASSERT_EQ(model.LoadOptions(&record), 1);
    for (std::size_t n = 0; n < kChipOptionsSize; ++n) {
      uint8_t expected = 0;
      for (std::size_t t : c.taken) {
        if (t == n) expected = record.bytes[n];
      }
      // Runs after the taken loop, so a forced value wins where a byte is both taken and forced.
      for (const auto& [byte, value] : c.forced) {
        if (byte == n) expected = value;
      }
      EXPECT_EQ(model.Byte(n), expected) << "chip " << c.chip << " byte " << n;
    }
  }
}

// The model is built for the class with kChipUnknown and then given the code. FCK_MODE keeps the
// record's 1 only with PRE_CHIP 13 for TK7326, 14 for TK7356 and 15 for TK7371. VBB_EN is forced
// to 1 on TK7326 and to 0 on TK7371, and is kept on TK7356 only with PRE_CHIP 14. The byte-2 value
// 0x91 is 0x80 plus 0x10 for VBB_EN plus 0x01 for FCK_MODE, as the 0x80, 0x90 and 0x81 rows show.
TEST(OptionModel, ChipCodeDecidesForcedValuesOfSharedClasses) {
  struct Case {
    int32_t chipCode;
    uint8_t recordPreChip;
    uint8_t fckMode, vbbEn;  // option bytes 9 and 18 after the load
    uint8_t cfgByte2;
  } cases[] = {
      {kChipTK7326, 0, 0, 1, 0x90},   {kChipTK7326, 13, 1, 1, 0x91}, {kChipTK7326, 14, 0, 1, 0x90},
      {kChipTK7356, 0, 0, 0, 0x80},   {kChipTK7356, 13, 0, 0, 0x80}, {kChipTK7356, 14, 1, 1, 0x91},
      {kChipTK7371, 13, 0, 0, 0x80},  {kChipTK7371, 15, 1, 0, 0x81},
  };
  for (const Case& c : cases) {
    const ChipOptions record = Record({{kOptLvdEn, 1}, {kOptFckMode, 1}, {kOptVbbEn, 1}, {kOptWdtRstEn, 1},
                                       {kOptPreChip, c.recordPreChip}});
    OptionModel model(OptionClassOf(c.chipCode), kChipUnknown);
    EXPECT_TRUE(model.TakesChipCode());
    model.SetChipCode(c.chipCode);
    ASSERT_EQ(model.LoadOptions(&record), 1);
    EXPECT_EQ(model.Byte(kOptFckMode), c.fckMode) << c.chipCode << "/" << int{c.recordPreChip};
    EXPECT_EQ(model.Byte(kOptVbbEn), c.vbbEn) << c.chipCode << "/" << int{c.recordPreChip};
    EXPECT_EQ(model.Byte(kOptPreChip), c.chipCode);
    // Of the three shared-class chips, only TK7371 keeps the record's WDT_RST_EN. The other two
    // reset it to 0.
    EXPECT_EQ(model.Byte(kOptWdtRstEn), c.chipCode == kChipTK7371 ? 1 : 0);
    EXPECT_EQ(model.ConfigBytes()[2], c.cfgByte2) << c.chipCode << "/" << int{c.recordPreChip};
  }
  // A class with a single chip does not take a chip code.
  EXPECT_FALSE(OptionModel::ForChip(kChipTK7325).TakesChipCode());
}

// The store rule and the stored byte set: bytes outside the set keep what the
// record held.
TEST(OptionModel, StoreWritesTheClassBytesAndAppliesItsRule) {
  // Fills the store target, so any byte still holding it afterwards was not written by the store.
  constexpr uint8_t kUntouched = 0xEE;
  struct Case {
    int32_t chip;
    std::vector<std::size_t> notStored;
    bool bootFromReset;  // byte 16 := (byte 17 != 0)
  } cases[] = {
      {kChipTKC7300, {18, 19}, true},
      {kChipTK7320, {1, 9, 10, 11, 13, 14, 18, 19}, true},
      {kChipTK7321, {1, 9, 10, 11, 13, 14, 19}, true},
      {kChipTK7342, {9, 11, 13, 14, 19}, true},
      {kChipTK2410, {9, 11, 13, 14, 19}, true},
      {kChipTK7310, {6, 8, 9, 10, 11, 13, 14, 18, 19}, true},
      {kChipTK7325, {1, 11, 13, 14, 19}, true},
      {kChipTK9120, {1, 11, 13, 14, 19}, true},
      {kChipTK7335, {1, 11, 13, 14, 19}, false},
      {kChipTK9131, {1, 11, 13, 14, 19}, false},
      {kChipTK7326, {1}, false},
      {kChipTK7371, {1}, true},
  };
  for (const Case& c : cases) {
    // Uses 3 rather than 1, so a boot byte of exactly 1 shows that the rule tests for non-zero and
    // does not copy the value.
    for (uint8_t reset : {0, 3}) {
      ChipOptions record{};
      for (std::size_t n = 0; n < kChipOptionsSize; ++n) record.bytes[n] = static_cast<uint8_t>(n + 1);
      // Boot byte 7 can be produced by neither branch of the rule, so a kept 7 proves that the
      // class does not apply it.
      record.bytes[kOptWdtBtEn] = 7;
      record.bytes[kOptWdtRstEn] = reset;
      OptionModel model = OptionModel::ForChip(c.chip);
      ASSERT_EQ(model.LoadOptions(&record), 1);
      ChipOptions stored{};
      for (uint8_t& b : stored.bytes) b = kUntouched;
      ASSERT_EQ(model.StoreOptions(&stored), 1);
      for (std::size_t n = 0; n < kChipOptionsSize; ++n) {
        bool kept = false;
        for (std::size_t k : c.notStored) kept = kept || k == n;
        EXPECT_EQ(stored.bytes[n] == kUntouched, kept) << "chip " << c.chip << " byte " << n;
      }
      // TK7326 forces WDT_RST_EN to 0 at load, so it stores 0 whatever the record held.
      const uint8_t storedReset = c.chip == kChipTK7326 ? 0 : reset;
      EXPECT_EQ(stored.bytes[kOptWdtRstEn], storedReset) << "chip " << c.chip;
      const uint8_t expectedBoot = c.bootFromReset ? (storedReset != 0 ? 1 : 0) : 7;
      EXPECT_EQ(stored.bytes[kOptWdtBtEn], expectedBoot) << "chip " << c.chip << " reset " << int{reset};
    }
  }
}

// The bytes encoded at store time follow the stored byte 16.
TEST(OptionModel, StoreRuleReachesTheEncodedBytes) {
  // TK7321 encodes WDT_BT_EN=1 as 0x20 in byte 1. The store then sets byte 16 to 0 because
  // WDT_RST_EN is 0, and the re-encoded byte 1 drops to 0x00. A null record makes both the store
  // and the load return 0.
  OptionModel model = OptionModel::ForChip(kChipTK7321);
  const ChipOptions record = Record({{kOptWdtBtEn, 1}});
  ASSERT_EQ(model.LoadOptions(&record), 1);
  EXPECT_EQ(model.ConfigBytes()[1], 0x20);
  ChipOptions stored{};
  ASSERT_EQ(model.StoreOptions(&stored), 1);
  EXPECT_EQ(stored.bytes[kOptWdtBtEn], 0);
  EXPECT_EQ(model.ConfigBytes()[1], 0x00);
  EXPECT_EQ(model.StoreOptions(nullptr), 0);
  EXPECT_EQ(model.LoadOptions(nullptr), 0);
}

TEST(OptionModel, DialogChangesReachTheEncoding) {
  // SetByte changes only the option byte. Encode is called before ConfigBytes is read. An index
  // equal to kChipOptionsSize is dropped, and Byte reads 0 for it.
  OptionModel model = OptionModel::ForChip(kChipTK9130);
  const ChipOptions record{};
  ASSERT_EQ(model.LoadOptions(&record), 1);
  model.SetByte(kOptWdtEn, 1);
  model.SetByte(kOptLvwSel, 3);
  model.SetByte(kChipOptionsSize, 1);  // outside the record: ignored
  EXPECT_EQ(model.Byte(kChipOptionsSize), 0);
  model.Encode();
  EXPECT_EQ(model.ConfigBytes(), (Bytes4{0x00, 0x03, 0x20, 0x00}));

  // CopyConfigWords writes four words at 0x401C to 0x401F. Each word holds the matching encoded
  // byte.
  ConfigWordBlock block{};
  model.CopyConfigWords(block);
  EXPECT_EQ(block.count, 4);
  const uint16_t addresses[] = {0x401C, 0x401D, 0x401E, 0x401F};
  const uint16_t values[] = {0x00, 0x03, 0x20, 0x00};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(block.addresses[i], addresses[i]);
    EXPECT_EQ(block.values[i], values[i]);
  }
}

// Only TK2410 and TK7342 change the record, and only when LOCK_FULL and LOCK_BYTE are both exactly
// 1. The partial byte is then cleared to 0 and the call returns true. A value of 2 in either byte
// leaves the record as it was.
TEST(OptionModel, FullFlagOpensPartialProtectionAsFullForTk2410AndTk7342) {
  for (int32_t chip = kChipTKC7300; chip < kChipCodeCount; ++chip) {
    const bool applies = chip == kChipTK2410 || chip == kChipTK7342;
    for (auto [full, partial] : {std::pair<uint8_t, uint8_t>{1, 1}, {0, 1}, {1, 0}, {2, 1}, {1, 2}}) {
      ChipOptions record = Record({{kOptLockFull, full}, {kOptLockByte, partial}});
      const bool changed = OptionModel::ForChip(chip).OpenFullFlagAsFullProtection(record);
      const bool expected = applies && full == 1 && partial == 1;
      EXPECT_EQ(changed, expected) << "chip " << chip << " " << int{full} << "/" << int{partial};
      EXPECT_EQ(record.bytes[kOptLockByte], expected ? 0 : partial);
    }
  }
}

}  // namespace
}  // namespace chipconfig
