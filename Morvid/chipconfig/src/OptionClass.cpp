/*
 * Holds the constant data behind each option class: which option bytes a class takes from a stored
 * record and which it stores back, the bit layout of the configuration bytes, the lock rule and
 * any values forced at load. Chip codes map to a class through kClassOfChip, and TableOf finds
 * that class's table, so callers go OptionClassOf then TableOf. Several chip codes share a class,
 * and kNone has no table.
 */
#include "chipconfig/OptionClass.h"

#include <array>
#include <iterator>

#include "chipconfig/ChipCatalogue.h"

namespace chipconfig {
namespace {

// Narrows an option-byte index to the byte kept in layout and force entries.
constexpr uint8_t B(std::size_t optionByte) { return static_cast<uint8_t>(optionByte); }

// Field layouts, one per distinct arrangement of a configuration byte.
constexpr ConfigByteLayout kByte0None{{}, 0};
// Each entry names an option byte and two numbers that read as lowest bit and bit width, listed
// from bit 7 down; here kOptXtCurCfg takes bits 4 and 5. The trailing number equals the count of
// entries.
constexpr ConfigByteLayout kByte0Clock{
    {{B(kOptMcdEn), 7, 1}, {B(kOptSpeed2), 6, 1}, {B(kOptXtCurCfg), 4, 2}, {B(kOptXtGfCfg), 2, 2}, {B(kOptEcMode), 1, 1}},
    5};

constexpr ConfigByteLayout kByte1Classic{
    {{B(kOptLvrSel), 6, 2}, {B(kOptWdtBtEn), 5, 1}, {B(kOptWdtRstEn), 4, 1}, {B(kOptLvwSel), 0, 2}}, 4};
constexpr ConfigByteLayout kByte1ClassicVcc{
    {{B(kOptLvrSel), 6, 2}, {B(kOptWdtBtEn), 5, 1}, {B(kOptWdtRstEn), 4, 1}, {B(kOptEcMode), 2, 1}, {B(kOptLvwSel), 0, 2}},
    5};
constexpr ConfigByteLayout kByte1NoWarning{{{B(kOptLvrSel), 6, 2}, {B(kOptWdtBtEn), 5, 1}, {B(kOptWdtRstEn), 4, 1}}, 3};
constexpr ConfigByteLayout kByte1ZuvokMode{
    {{B(kOptLvrSel), 6, 2}, {B(kOptFckMode), 5, 1}, {B(kOptEcMode), 2, 1}, {B(kOptLvwSel), 0, 2}}, 4};
// kByte1Tk7326 swaps the bit places of kOptWdtRstEn and kOptWdtBtEn relative to kByte1ClassicVcc.
constexpr ConfigByteLayout kByte1Tk7326{
    {{B(kOptLvrSel), 6, 2}, {B(kOptWdtRstEn), 5, 1}, {B(kOptWdtBtEn), 4, 1}, {B(kOptEcMode), 2, 1}, {B(kOptLvwSel), 0, 2}},
    5};
constexpr ConfigByteLayout kByte1Tk7371{
    {{B(kOptLvrSel), 6, 2}, {B(kOptWdtRstEn), 5, 1}, {B(kOptEcMode), 2, 1}, {B(kOptLvwSel), 0, 2}}, 4};

constexpr ConfigByteLayout kByte2ClockMode{
    {{B(kOptLvdEn), 7, 1}, {B(kOptLvwEn), 6, 1}, {B(kOptWdtEn), 5, 1}, {B(kOptFckMode), 0, 1}}, 4};
constexpr ConfigByteLayout kByte2Divider{
    {{B(kOptLvdEn), 7, 1}, {B(kOptLvwEn), 6, 1}, {B(kOptWdtEn), 5, 1}, {B(kOptXtCurCfg), 1, 2}}, 4};
constexpr ConfigByteLayout kByte2DividerVbb{
    {{B(kOptLvdEn), 7, 1}, {B(kOptLvwEn), 6, 1}, {B(kOptWdtEn), 5, 1}, {B(kOptVbbEn), 4, 1}, {B(kOptXtCurCfg), 1, 2}}, 5};
constexpr ConfigByteLayout kByte2Tk2410{{{B(kOptLvdEn), 7, 1},
                                         {B(kOptLvwEn), 6, 1},
                                         {B(kOptWdtEn), 5, 1},
                                         {B(kOptVbbEn), 4, 1},
                                         {B(kOptEcMode), 3, 1},
                                         {B(kOptXtCurCfg), 1, 2}},
                                        6};
// Has no kOptLvwEn entry, as kByte1NoWarning has no kOptLvwSel.
constexpr ConfigByteLayout kByte2NoWarning{{{B(kOptLvdEn), 7, 1}, {B(kOptWdtEn), 5, 1}, {B(kOptXtCurCfg), 1, 2}}, 3};
constexpr ConfigByteLayout kByte2ClockModeVbb{
    {{B(kOptLvdEn), 7, 1}, {B(kOptLvwEn), 6, 1}, {B(kOptWdtEn), 5, 1}, {B(kOptVbbEn), 4, 1}, {B(kOptFckMode), 0, 1}}, 5};

// Lock byte rules.
constexpr uint8_t kNoSectorLimit = 0xFF;
// The rules whose third field is a sector number other than kNoSectorLimit are the only ones whose
// last field is true.
constexpr LockRule kLockTk73xx{0x7F, true, kNoSectorLimit, false};
constexpr LockRule kLockPlain{0xFF, false, kNoSectorLimit, false};
constexpr LockRule kLockTk2410{0xFF, false, 47, true};
constexpr LockRule kLockSectors127{0xFF, false, 127, true};

// Values forced at load.
constexpr ForcedValue kForcedTk7326[] = {
    {B(kOptWdtRstEn), ForceKind::kConstant, 0, 0},
    {B(kOptVbbEn), ForceKind::kConstant, 1, kChipTK7326},
    {B(kOptVbbEn), ForceKind::kRecordIfSameChip, 0, kChipTK7356},
    {B(kOptFckMode), ForceKind::kRecordIfSameChip, 0, 0},
    {B(kOptPreChip), ForceKind::kChipCode, 0, 0},
};
// The fourth field is the chip a force is limited to, 0 for any: kOptVbbEn is forced to 1 only for
// TK7326. NamedOptionsOf uses only kConstant entries, six of them for TK7371.
constexpr ForcedValue kForcedTk7371[] = {
    {B(kOptEcMode), ForceKind::kConstant, 0, 0},      {B(kOptXtGfCfg), ForceKind::kConstant, 0, 0},
    {B(kOptXtCurCfg), ForceKind::kConstant, 0, 0},    {B(kOptSpeed2), ForceKind::kConstant, 0, 0},
    {B(kOptMcdEn), ForceKind::kConstant, 0, 0},       {B(kOptVbbEn), ForceKind::kConstant, 0, 0},
    {B(kOptFckMode), ForceKind::kRecordIfSameChip, 0, 0}, {B(kOptPreChip), ForceKind::kChipCode, 0, 0},
};

// Byte sets taken over from the record.
constexpr OptionByteSet kTakeTk73xx = OptionBytes(0, 17);
// kTakeTk7310 and kTakeTk7311 differ only in where the last run ends, 17 against 18.
constexpr OptionByteSet kTakeTk7310 = OptionByte(0) | OptionBytes(2, 8) | OptionByte(12) | OptionBytes(15, 17);
constexpr OptionByteSet kTakeTk7311 = OptionByte(0) | OptionBytes(2, 8) | OptionByte(12) | OptionBytes(15, 18);
constexpr OptionByteSet kTakeTk7312 = OptionBytes(0, 8) | OptionByte(10) | OptionByte(12) | OptionBytes(15, 18);
constexpr OptionByteSet kTakeTk7310L = OptionBytes(0, 5) | OptionByte(7) | OptionByte(12) | OptionBytes(15, 17);
constexpr OptionByteSet kTakeZuvok = OptionByte(0) | OptionBytes(2, 10) | OptionByte(12) | OptionBytes(15, 18);
constexpr OptionByteSet kTakeTk7326 = OptionByte(0) | OptionBytes(2, 16);
constexpr OptionByteSet kTakeTk7371 = OptionByte(0) | OptionBytes(2, 9) | OptionBytes(15, 17);
// Used only as the stored set of the two classes with forced values; every other table stores the
// same set it takes.
constexpr OptionByteSet kStoreAllButFullFlag = OptionByte(0) | OptionBytes(2, 19);

// Builds the common shape: no forced values, the watchdog store rule, the taken set also stored,
// no byte-0 fields and false for the ninth field. fullFlagOverrides is true only for TK7312 and
// TK2410.
constexpr OptionClassTable Classic(OptionClass c, OptionByteSet take, ConfigByteLayout byte1, ConfigByteLayout byte2,
                                   LockRule lock, bool fullFlagOverrides = false) {
  return {c, take, nullptr, 0, StoreRule::kWatchdogBootFromReset, take, {kByte0None, byte1, byte2}, lock, false,
          fullFlagOverrides};
}

// Twelve tables, one per class other than kNone, found by the first-match search in TableOf.
// TK2410 reuses kTakeTk7312 with its own byte-2 layout and lock rule. TK9111, TK7335 and TK7326
// use StoreRule::kNone, and all others use the watchdog rule.
constexpr std::array<OptionClassTable, 12> kTables = {{
    {OptionClass::kTk73xx, kTakeTk73xx, nullptr, 0, StoreRule::kWatchdogBootFromReset, kTakeTk73xx,
     {kByte0Clock, kByte1Classic, kByte2ClockMode}, kLockTk73xx, false, false},
    Classic(OptionClass::kTk7310, kTakeTk7310, kByte1Classic, kByte2Divider, kLockPlain),
    Classic(OptionClass::kTk7311, kTakeTk7311, kByte1Classic, kByte2DividerVbb, kLockPlain),
    Classic(OptionClass::kTk7312, kTakeTk7312, kByte1ClassicVcc, kByte2DividerVbb, kLockSectors127, true),
    Classic(OptionClass::kTk2410, kTakeTk7312, kByte1ClassicVcc, kByte2Tk2410, kLockTk2410, true),
    Classic(OptionClass::kTk7310L, kTakeTk7310L, kByte1NoWarning, kByte2NoWarning, kLockSectors127),
    Classic(OptionClass::kTk7325, kTakeZuvok, kByte1ZuvokMode, kByte2DividerVbb, kLockPlain),
    Classic(OptionClass::kTk9110, kTakeZuvok, kByte1ZuvokMode, kByte2DividerVbb, kLockPlain),
    {OptionClass::kTk9111, kTakeZuvok, nullptr, 0, StoreRule::kNone, kTakeZuvok,
     {kByte0None, kByte1ZuvokMode, kByte2DividerVbb}, kLockPlain, false, false},
    {OptionClass::kTk7335, kTakeZuvok, nullptr, 0, StoreRule::kNone, kTakeZuvok,
     {kByte0None, kByte1ZuvokMode, kByte2DividerVbb}, kLockPlain, false, false},
    {OptionClass::kTk7326, kTakeTk7326, kForcedTk7326, std::size(kForcedTk7326), StoreRule::kNone,
     kStoreAllButFullFlag, {kByte0Clock, kByte1Tk7326, kByte2ClockModeVbb}, kLockPlain, true, false},
    {OptionClass::kTk7371, kTakeTk7371, kForcedTk7371, std::size(kForcedTk7371), StoreRule::kWatchdogBootFromReset,
     kStoreAllButFullFlag, {kByte0Clock, kByte1Tk7371, kByte2ClockModeVbb}, kLockPlain, true, false},
}};

// The class of each chip code, indexed by code.
constexpr std::array<OptionClass, kChipCodeCount> kClassOfChip = {
    OptionClass::kNone,   OptionClass::kTk73xx, OptionClass::kTk7310,  OptionClass::kTk7311,
    OptionClass::kTk7312, OptionClass::kTk2410, OptionClass::kTk7310L, OptionClass::kTk7325,
    OptionClass::kTk7335, OptionClass::kTk9111, OptionClass::kTk9111,  OptionClass::kTk9110,
    OptionClass::kTk9110, OptionClass::kTk7326, OptionClass::kTk7326,  OptionClass::kTk7371,
};

}  // namespace

// Codes outside 0 to kChipCodeCount - 1 give kNone. Code 0 maps to kNone, and kTk9111, kTk9110 and
// kTk7326 each serve two codes.
OptionClass OptionClassOf(int32_t chipCode) {
  if (chipCode < 0 || chipCode >= kChipCodeCount) return OptionClass::kNone;
  return kClassOfChip[static_cast<std::size_t>(chipCode)];
}

// Null for kNone and any class without a table; NamedOptionsOf then applies no forced values.
const OptionClassTable* TableOf(OptionClass optionClass) {
  for (const OptionClassTable& table : kTables) {
    if (table.optionClass == optionClass) return &table;
  }
  return nullptr;
}

}  // namespace chipconfig
