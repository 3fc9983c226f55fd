/*
 * Describes, for each chip option class, the controls of a register configuration dialog as
 * constant tables, and answers three questions about them. Each entry of kMembers pairs an
 * OptionClass with a list of row spans, read in order, and a list of forces on option bytes.
 * Shared spans such as kButtonsAndCache are defined once and reused. MemberOf finds the member for
 * a class, IsEnabled decides from the current option bytes whether a row's When condition holds,
 * and ApplyOpeningForces rewrites option bytes from the member's force list. The tables hold no
 * state; every changing value lives in the OptionModel the caller passes.
 */
#include "chipconfig/RegisterConfigMembers.h"

#include <array>

#include "chipconfig/ChipCatalogue.h"
#include "scriptparser/ChipOptions.h"

namespace chipconfig {
namespace {

using K = ControlKind;
using Rows = std::span<const ControlRow>;

// Narrows an option byte index to the uint8_t that rows and forces store; an index above 255 would
// wrap, so every kOpt value used through it has to fit in one byte.
constexpr uint8_t B(std::size_t optionByte) { return static_cast<uint8_t>(optionByte); }
// Marks a force as unconditional: ApplyOpeningForces then writes the value whatever the byte
// holds, instead of only when the byte is above the limit.
constexpr uint8_t kAlwaysForced = 0xFF;

// Rows shared by every member.
constexpr ControlRow kButtonsAndCache[] = {
    {1, K::kButton, "OK"},
    {2, K::kButton, "Cancel"},
    {kCacheDataBox, K::kCheckBox, "Cache &Data", Bind::kCache, 0, 0},
    {kCacheXdataBox, K::kCheckBox, "Cache &Xdata", Bind::kCache, 0, 1},
    {kCacheCodeBox, K::kCheckBox, "Cache &Code", Bind::kCache, 0, 2},
};

// Protection: the classic controls, and the display of the administrator style.
constexpr ControlRow kClassicProtection[] = {
    {kEncryptEnableBox, K::kCheckBox, "Encrpt Enable"},
    {kFullEncryptRadio, K::kRadio, "Full Encrpt"},
    {kPartialEncryptRadio, K::kRadio, "Partial Encrypt"},
    {kStartSectorEdit, K::kEdit, ""},
    {kEndSectorEdit, K::kEdit, ""},
};
// In the display style, kProtectionText and kProtectionSectorEdit take the place of the two radios
// of the classic list, and the start and end edits stay listed with the true flag after their When
// field.
constexpr ControlRow kDisplayProtection[] = {
    {kEncryptEnableBox, K::kCheckBox, "Encrpt Enable"},
    {kProtectionText, K::kStatic, "Full Encrypt"},
    {kProtectionSectorEdit, K::kEdit, ""},
    {kStartSectorEdit, K::kEdit, "", Bind::kNone, 0, 0, When::kAlways, true},
    {kEndSectorEdit, K::kEdit, "", Bind::kNone, 0, 0, When::kAlways, true},
};
// Holds the same rows as kDisplayProtection except for the check box caption; members choose
// between the two by caption alone.
constexpr ControlRow kDisplayProtectionEnable[] = {
    {kEncryptEnableBox, K::kCheckBox, "Enable Encrypt"},
    {kProtectionText, K::kStatic, "Full Encrypt"},
    {kProtectionSectorEdit, K::kEdit, ""},
    {kStartSectorEdit, K::kEdit, "", Bind::kNone, 0, 0, When::kAlways, true},
    {kEndSectorEdit, K::kEdit, "", Bind::kNone, 0, 0, When::kAlways, true},
};

// Voltage supervisors.
constexpr ControlRow kLvd[] = {
    {kLvdEnableBox, K::kCheckBox, "LVD Enable", Bind::kShowInverse, B(kOptLvdEn), 0, When::kNever},
};
// IsEnabled grants When::kLvdOn while the kOptLvdEn byte is zero, so this box and the LVR radios
// are enabled only while that byte is clear.
constexpr ControlRow kWarningBox[] = {
    {1016, K::kCheckBox, "LVW Interrupt En", Bind::kCheck, B(kOptLvwEn), 0, When::kLvdOn},
};
// Each radio stores its own value into kOptLvrSel, so the byte reads 0 to 3 in label order: a byte
// of 2 selects 3.5V.
constexpr ControlRow kLvrDirect[] = {
    {5011, K::kRadio, "2.8V", Bind::kRadio, B(kOptLvrSel), 0, When::kLvdOn},
    {5012, K::kRadio, "3.0V", Bind::kRadio, B(kOptLvrSel), 1, When::kLvdOn},
    {5013, K::kRadio, "3.5V", Bind::kRadio, B(kOptLvrSel), 2, When::kLvdOn},
    {5014, K::kRadio, "3.8V", Bind::kRadio, B(kOptLvrSel), 3, When::kLvdOn},
};
// Holds the same controls as kLvrDirect with the first two values exchanged: here byte 0 selects
// 3.0V and byte 1 selects 2.8V, while 2 and 3 match. Only the 2.8V row carries the true flag and
// RadioOpen::kNever.
constexpr ControlRow kLvrSwapped[] = {
    {5011, K::kRadio, "2.8V", Bind::kRadio, B(kOptLvrSel), 1, When::kLvdOn, true, RadioOpen::kNever},
    {5012, K::kRadio, "3.0V", Bind::kRadio, B(kOptLvrSel), 0, When::kLvdOn},
    {5013, K::kRadio, "3.5V", Bind::kRadio, B(kOptLvrSel), 2, When::kLvdOn},
    {5014, K::kRadio, "3.8V", Bind::kRadio, B(kOptLvrSel), 3, When::kLvdOn},
};
// kWarningOn rows are enabled while kOptLvwEn is nonzero, which is the byte the warning check box
// binds.
constexpr ControlRow kLvw7to10[] = {
    {5015, K::kRadio, "7V", Bind::kRadio, B(kOptLvwSel), 0, When::kWarningOn},
    {5016, K::kRadio, "8V", Bind::kRadio, B(kOptLvwSel), 1, When::kWarningOn},
    {5017, K::kRadio, "9V", Bind::kRadio, B(kOptLvwSel), 2, When::kWarningOn},
    {5018, K::kRadio, "10V", Bind::kRadio, B(kOptLvwSel), 3, When::kWarningOn},
};
// Uses the same byte values 0 to 3 as kLvw7to10, with each label one volt lower; only the TK7371
// member lists it.
constexpr ControlRow kLvw6to9[] = {
    {5015, K::kRadio, "6V", Bind::kRadio, B(kOptLvwSel), 0, When::kWarningOn},
    {5016, K::kRadio, "7V", Bind::kRadio, B(kOptLvwSel), 1, When::kWarningOn},
    {5017, K::kRadio, "8V", Bind::kRadio, B(kOptLvwSel), 2, When::kWarningOn},
    {5018, K::kRadio, "9V", Bind::kRadio, B(kOptLvwSel), 3, When::kWarningOn},
};
// Only values 0 and 1 carry labels; the rows for 2 and 3 have empty text and the true flag. For
// TK9110, kForcedTk9110 sets a kOptLvwSel byte above 1 to 1, so the byte lands on a labelled row.
constexpr ControlRow kLvwTwoLevels[] = {
    {5015, K::kRadio, "4.2V", Bind::kRadio, B(kOptLvwSel), 0, When::kWarningOn},
    {5016, K::kRadio, "4.5V", Bind::kRadio, B(kOptLvwSel), 1, When::kWarningOn},
    {5017, K::kRadio, "", Bind::kRadio, B(kOptLvwSel), 2, When::kWarningOn, true},
    {5018, K::kRadio, "", Bind::kRadio, B(kOptLvwSel), 3, When::kWarningOn, true},
};

// Watchdog: with the reset box, or with it hidden.
constexpr ControlRow kWatchdog[] = {
    {1019, K::kCheckBox, "Watch-dog Enable", Bind::kCheck, B(kOptWdtEn)},
    {1021, K::kCheckBox, "WDT Reset Enable", Bind::kCheck, B(kOptWdtRstEn), 0, When::kWatchdogOn},
    {1020, K::kCheckBox, "WDT Boot Enable", Bind::kCheck, B(kOptWdtBtEn), 0, When::kResetEnabled, true},
};
// Differs from kWatchdog only in the true flag on the reset row. The boot row depends on
// kOptWdtRstEn through When::kResetEnabled, not on the watchdog enable byte.
constexpr ControlRow kWatchdogOnly[] = {
    {1019, K::kCheckBox, "Watch-dog Enable", Bind::kCheck, B(kOptWdtEn)},
    {1021, K::kCheckBox, "WDT Reset Enable", Bind::kCheck, B(kOptWdtRstEn), 0, When::kWatchdogOn, true},
    {1020, K::kCheckBox, "WDT Boot Enable", Bind::kCheck, B(kOptWdtBtEn), 0, When::kResetEnabled, true},
};

// Clocks.
constexpr ControlRow kClockTk73xx[] = {
    {5019, K::kRadio, "Internal Fast Clk", Bind::kRadio, B(kOptFckMode), 0},
    {5020, K::kRadio, "External Fast Clk", Bind::kRadio, B(kOptFckMode), 1},
    {1018, K::kCheckBox, "MCD En", Bind::kCheck, B(kOptMcdEn), 0, When::kExternalClock},
    {1017, K::kCheckBox, "SPD2 En", Bind::kCheck, B(kOptSpeed2), 0, When::kExternalClock},
    {5021, K::kRadio, "0-8MHz", Bind::kRadio, B(kOptXtCurCfg), 2, When::kExternalClock},
    {5022, K::kRadio, "4-12MHz", Bind::kRadio, B(kOptXtCurCfg), 3, When::kExternalClock},
    {5023, K::kRadio, "8-25MHz", Bind::kRadio, B(kOptXtCurCfg), 0, When::kExternalClock},
    {5024, K::kRadio, "25-48MHz", Bind::kRadio, B(kOptXtCurCfg), 1, When::kExternalClock},
    {5025, K::kRadio, "Unused", Bind::kRadio, B(kOptXtGfCfg), 3, When::kExternalClock},
    {5026, K::kRadio, "10nS", Bind::kRadio, B(kOptXtGfCfg), 2, When::kExternalClock},
    {5027, K::kRadio, "15nS", Bind::kRadio, B(kOptXtGfCfg), 1, When::kExternalClock},
    {5028, K::kRadio, "20nS", Bind::kRadio, B(kOptXtGfCfg), 0, When::kExternalClock},
    {5029, K::kRadio, "Crystal Mode", Bind::kRadio, B(kOptEcMode), 0, When::kExternalClock},
    {5030, K::kRadio, "Oscillator Mode", Bind::kRadio, B(kOptEcMode), 1, When::kExternalClock},
};
// Binds the same kOptXtCurCfg byte as the crystal ranges of kClockTk73xx, but in plain order and
// with no When condition: 0 is 24MHz and 3 is 3MHz. In kClockTk73xx, by contrast, 0 is 8-25MHz and
// 2 is 0-8MHz.
constexpr ControlRow kClockDivider[] = {
    {5021, K::kRadio, "24MHz", Bind::kRadio, B(kOptXtCurCfg), 0},
    {5022, K::kRadio, "12MHz", Bind::kRadio, B(kOptXtCurCfg), 1},
    {5023, K::kRadio, " 6MHz", Bind::kRadio, B(kOptXtCurCfg), 2},
    {5024, K::kRadio, " 3MHz", Bind::kRadio, B(kOptXtCurCfg), 3},
};
// Uses the same fast clock pair and kExternalClock gating as kClockTk73xx, with other ids and
// ranges. IsEnabled grants kExternalClock only when kOptFckMode equals exactly 1, so any other
// value keeps the external rows disabled. VCC Mode binds kOptEcMode, the byte the crystal and
// oscillator radios also write, so the box and the radio choice store into one byte.
constexpr ControlRow kClockTk7326[] = {
    {5020, K::kRadio, "Internal Fast Clk", Bind::kRadio, B(kOptFckMode), 0},
    {5021, K::kRadio, "External Fast Clk", Bind::kRadio, B(kOptFckMode), 1},
    {1018, K::kCheckBox, "MCD En", Bind::kCheck, B(kOptMcdEn), 0, When::kExternalClock},
    {1017, K::kCheckBox, "SPD2 En", Bind::kCheck, B(kOptSpeed2), 0, When::kExternalClock},
    {5022, K::kRadio, "0-12MHz", Bind::kRadio, B(kOptXtCurCfg), 2, When::kExternalClock},
    {5023, K::kRadio, "4-24MHz", Bind::kRadio, B(kOptXtCurCfg), 3, When::kExternalClock},
    {5024, K::kRadio, "16-24MHz", Bind::kRadio, B(kOptXtCurCfg), 0, When::kExternalClock},
    {5025, K::kRadio, ">=24MHz", Bind::kRadio, B(kOptXtCurCfg), 1, When::kExternalClock},
    {5033, K::kRadio, "Crystal Mode", Bind::kRadio, B(kOptEcMode), 0, When::kExternalClock},
    {5034, K::kRadio, "Oscillator Mode", Bind::kRadio, B(kOptEcMode), 1, When::kExternalClock},
    {5035, K::kRadio, "Unused", Bind::kNone, 0, 0, When::kAlways, true},
    {5036, K::kRadio, "10nS", Bind::kNone, 0, 0, When::kAlways, true},
    {5037, K::kRadio, "15nS", Bind::kNone, 0, 0, When::kAlways, true},
    {5038, K::kRadio, "20nS", Bind::kNone, 0, 0, When::kAlways, true},
    {5019, K::kCheckBox, "VCC Mode", Bind::kCheck, B(kOptEcMode)},
    {5029, K::kCheckBox, "ZUVOK_MOD", Bind::kCheck, B(kOptWdtRstEn), 0, When::kAlways, true},
};
// Keeps the ids of kClockTk7326 but binds only the internal radio and ZUVOK_MOD; every other row
// is Bind::kNone with the true flag. Because kForcedTk7371 sets kOptFckMode to 0 unconditionally,
// the internal radio is the one that matches the byte.
constexpr ControlRow kClockInternalOnly[] = {
    {5020, K::kRadio, "Internal Fast Clk", Bind::kRadio, B(kOptFckMode), 0},
    {5021, K::kRadio, "External Fast Clk", Bind::kNone, 0, 0, When::kAlways, true},
    {1018, K::kCheckBox, "MCD En", Bind::kNone, 0, 0, When::kAlways, true},
    {1017, K::kCheckBox, "SPD2 En", Bind::kNone, 0, 0, When::kAlways, true},
    {5022, K::kRadio, "0-12MHz", Bind::kNone, 0, 0, When::kAlways, true},
    {5023, K::kRadio, "4-24MHz", Bind::kNone, 0, 0, When::kAlways, true},
    {5024, K::kRadio, "16-24MHz", Bind::kNone, 0, 0, When::kAlways, true},
    {5025, K::kRadio, ">=24MHz", Bind::kNone, 0, 0, When::kAlways, true},
    {5033, K::kRadio, "Crystal Mode", Bind::kNone, 0, 0, When::kAlways, true},
    {5034, K::kRadio, "Oscillator Mode", Bind::kNone, 0, 0, When::kAlways, true},
    {5019, K::kCheckBox, "VCC Mode", Bind::kNone, 0, 0, When::kAlways, true},
    {5029, K::kCheckBox, "ZUVOK_MOD", Bind::kCheck, B(kOptWdtRstEn)},
};

// Further boxes.
constexpr ControlRow kVbbBox[] = {{1022, K::kCheckBox, "Vbb Disable", Bind::kCheck, B(kOptVbbEn)}};
// Holds VCC Mode alone, bound to kOptEcMode; kVccHidden keeps the same id unbound and flagged, for
// the TK9110 and TK9111 members.
constexpr ControlRow kVccBox[] = {{5019, K::kCheckBox, "VCC Mode", Bind::kCheck, B(kOptEcMode)}};
constexpr ControlRow kVccHidden[] = {{5019, K::kCheckBox, "VCC Mode", Bind::kNone, 0, 0, When::kAlways, true}};
// Here ZUVOK_MOD binds kOptFckMode, while kClockTk7326 and kClockInternalOnly bind the same id
// 5029 to kOptWdtRstEn.
constexpr ControlRow kZuvokMode[] = {{5029, K::kCheckBox, "ZUVOK_MOD", Bind::kCheck, B(kOptFckMode)}};
// Binds kOptEcMode through Bind::kInverseCheck and keeps the VCC id 5019 unbound and flagged;
// TK2410 is the only member that uses it.
constexpr ControlRow kUnderVoltage[] = {
    {1023, K::kCheckBox, "UnderVolProtect En", Bind::kInverseCheck, B(kOptEcMode)},
    {5019, K::kCheckBox, "Vcc Mode", Bind::kNone, 0, 0, When::kAlways, true},
};
// Both boxes bind bytes named for the watchdog, kOptWdtBtEn and kOptWdtRstEn. TK7335 lists them
// beside kWatchdogOnly, whose boot and reset rows bind those same two bytes.
constexpr ControlRow kMtpShown[] = {
    {5030, K::kCheckBox, "MTP 16KB", Bind::kCheck, B(kOptWdtBtEn)},
    {5031, K::kCheckBox, "Verify PRam", Bind::kCheck, B(kOptWdtRstEn)},
};
// Keeps the bindings of kMtpShown with the true flag on both rows; only TK9111 uses it.
constexpr ControlRow kMtpHidden[] = {
    {5030, K::kCheckBox, "MTP 16KB", Bind::kCheck, B(kOptWdtBtEn), 0, When::kAlways, true},
    {5031, K::kCheckBox, "Verify PRam", Bind::kCheck, B(kOptWdtRstEn), 0, When::kAlways, true},
};
// These rows also name a chip, kChipTK7326, in their last field. The voltage radios use
// When::kVbbOn, which holds while kOptVbbEn, the Vbb Disable box's byte, is zero. 10 V writes 0
// and 12 V writes 1 into kOptWdtBtEn, and the 12 V row carries RadioOpen::kAnyOtherValue.
constexpr ControlRow kVbbGroupTk7326[] = {
    {5039, K::kGroupBox, "VBB Setting", Bind::kNone, 0, 0, When::kAlways, false, RadioOpen::kExact, kChipTK7326},
    {1022, K::kCheckBox, "Vbb Disable", Bind::kCheck, B(kOptVbbEn), 0, When::kAlways, false, RadioOpen::kExact,
     kChipTK7326},
    {5040, K::kRadio, "10 V", Bind::kRadio, B(kOptWdtBtEn), 0, When::kVbbOn, false, RadioOpen::kExact, kChipTK7326},
    {5041, K::kRadio, "12 V", Bind::kRadio, B(kOptWdtBtEn), 1, When::kVbbOn, false, RadioOpen::kAnyOtherValue,
     kChipTK7326},
};
// The TK7371 group keeps the frame and the Vbb box but has no voltage radios.
constexpr ControlRow kVbbGroupTk7371[] = {
    {5039, K::kGroupBox, "VBB Setting", Bind::kNone, 0, 0, When::kAlways, false, RadioOpen::kExact, kChipTK7371},
    {1022, K::kCheckBox, "Vbb Disable", Bind::kCheck, B(kOptVbbEn), 0, When::kAlways, false, RadioOpen::kExact,
     kChipTK7371},
};

// A member's rows are these spans joined in the listed order; kButtonsAndCache leads every list.
constexpr Rows kTk73xxRows[] = {kButtonsAndCache, kClassicProtection, kLvd, kWarningBox, kLvrDirect, kLvw7to10,
                                kClockTk73xx, kWatchdog};
constexpr Rows kTk7310Rows[] = {kButtonsAndCache, kClassicProtection, kLvd, kWarningBox, kLvrDirect, kLvw7to10,
                                kClockDivider, kWatchdog};
constexpr Rows kTk7311Rows[] = {kButtonsAndCache, kClassicProtection, kLvd, kWarningBox, kLvrDirect, kLvw7to10,
                                kWatchdog, kVbbBox};
constexpr Rows kTk7312Rows[] = {kButtonsAndCache, kDisplayProtectionEnable, kLvd, kWarningBox, kLvrDirect,
                                kLvw7to10, kWatchdog, kVccBox};
constexpr Rows kTk2410Rows[] = {kButtonsAndCache, kDisplayProtectionEnable, kLvd, kWarningBox, kLvrDirect,
                                kLvw7to10, kWatchdog, kUnderVoltage};
// The only list without kWarningBox and an LVW set, so this member has no kWarningOn rows.
constexpr Rows kTk7310LRows[] = {kButtonsAndCache, kDisplayProtection, kLvd, kLvrDirect, kClockDivider, kWatchdog};
constexpr Rows kTk7325Rows[] = {kButtonsAndCache, kDisplayProtection, kLvd, kWarningBox, kLvrSwapped, kLvw7to10,
                                kWatchdogOnly, kZuvokMode, kVccBox};
constexpr Rows kTk9110Rows[] = {kButtonsAndCache, kDisplayProtection, kLvd, kWarningBox, kLvrSwapped,
                                kLvwTwoLevels, kWatchdogOnly, kZuvokMode, kVccHidden};
constexpr Rows kTk9111Rows[] = {kButtonsAndCache, kDisplayProtection, kLvd, kWarningBox, kLvrSwapped,
                                kLvwTwoLevels, kWatchdogOnly, kZuvokMode, kMtpHidden, kVccHidden};
constexpr Rows kTk7335Rows[] = {kButtonsAndCache, kDisplayProtection, kLvd, kWarningBox, kLvrDirect, kLvw7to10,
                                kWatchdogOnly, kZuvokMode, kVccBox, kMtpShown};
constexpr Rows kTk7326Rows[] = {kButtonsAndCache, kDisplayProtection, kLvd, kWarningBox, kLvrSwapped, kLvw7to10,
                                kClockTk7326, kWatchdog, kVbbGroupTk7326};
constexpr Rows kTk7371Rows[] = {kButtonsAndCache, kDisplayProtection, kLvd, kWarningBox, kLvrSwapped, kLvw6to9,
                                kClockInternalOnly, kWatchdogOnly, kVbbGroupTk7371};

// Each force gives an option byte, a value and a limit: kOptLvwSel is set to 1 only when it reads
// above 1, so 2 or 3 become 1 while 0 and 1 stay.
constexpr OpeningForce kForcedTk9110[] = {{B(kOptLvwSel), 1, 1}};
// With kAlwaysForced as the limit, both bytes are set to 0 whenever the forces run.
constexpr OpeningForce kForcedTk9111[] = {{B(kOptWdtRstEn), 0, kAlwaysForced}, {B(kOptEcMode), 0, kAlwaysForced}};
constexpr OpeningForce kForcedTk7371[] = {{B(kOptFckMode), 0, kAlwaysForced}, {B(kOptEcMode), 0, kAlwaysForced}};

// Captions keyed by chip id; the TK7326 member carries two, one for kChipTK7326 and one for
// kChipTK7356.
constexpr ChipCaption kCaptionsTk7326[] = {{kChipTK7326, "TK7326 Register Config"},
                                           {kChipTK7356, "TK7356 Register Config"}};
constexpr ChipCaption kCaptionsTk7371[] = {{kChipTK7371, "TK7371 Register Config"}};

// Short aliases that keep each kMembers entry to one or two lines.
constexpr ProtectionStyle kClassic = ProtectionStyle::kClassic;
constexpr ProtectionStyle kDisplay = ProtectionStyle::kDisplay;
constexpr SettingKind kEncrypt = SettingKind::kEncryptConfig;
constexpr SettingKind kKv7325 = SettingKind::kKv7325Encrypt;
constexpr SettingKind kKv7326 = SettingKind::kKv7326Encrypt;

// Holds one entry per OptionClass, twelve in all with no class repeated, so MemberOf's first match
// is the only match. Members without forces pass an empty list, which ApplyOpeningForces walks
// without changing anything.
const RegisterConfigMember kMembers[] = {
    {OptionClass::kTk73xx, 5000, "TK73xx Register Config", {}, nullptr, kClassic, true, kEncrypt, kTk73xxRows, {}},
    {OptionClass::kTk7310, 5006, "TK7320 Register Config", {}, nullptr, kClassic, false, kEncrypt, kTk7310Rows, {}},
    {OptionClass::kTk7311, 5007, "TK7321 Register Config", {}, nullptr, kClassic, false, kEncrypt, kTk7311Rows, {}},
    {OptionClass::kTk7312, 5010, "TK7342 Register Config", {}, nullptr, kDisplay, false, kEncrypt, kTk7312Rows, {}},
    {OptionClass::kTk2410, 5014, "TK2410 Register Config", {}, nullptr, kDisplay, false, kEncrypt, kTk2410Rows, {}},
    {OptionClass::kTk7310L, 5015, "TKDEV1 Register Config", {}, nullptr, kDisplay, false, kEncrypt, kTk7310LRows, {}},
    {OptionClass::kTk7325, 5020, "TK7325 Register Config", {}, nullptr, kDisplay, false, kKv7325, kTk7325Rows, {}},
    {OptionClass::kTk9110, 5024, "TK9110 Register Config", {}, nullptr, kDisplay, false, kKv7325, kTk9110Rows,
     kForcedTk9110},
    {OptionClass::kTk9111, 5023, "TK9111 Register Config", {}, nullptr, kDisplay, false, kKv7325, kTk9111Rows,
     kForcedTk9111},
    {OptionClass::kTk7335, 5021, "TK7335 Register Config", {}, nullptr, kDisplay, false, kEncrypt, kTk7335Rows, {}},
    {OptionClass::kTk7326, 5025, "TK7326 Register Config", kCaptionsTk7326, nullptr, kDisplay, false, kKv7326,
     kTk7326Rows, {}},
    {OptionClass::kTk7371, 5027, "TK7371 Register Config", kCaptionsTk7371, "TK7366 Register Config", kDisplay, false,
     kKv7326, kTk7371Rows, kForcedTk7371},
};

}  // namespace

// Searches linearly in table order; a class with no entry yields nullptr, which callers have to
// check before use.
const RegisterConfigMember* MemberOf(OptionClass optionClass) {
  for (const RegisterConfigMember& member : kMembers) {
    if (member.optionClass == optionClass) return &member;
  }
  return nullptr;
}

// Maps a row condition to the option bytes it reads. Mind the sense of each test: kLvdOn and
// kVbbOn hold when their byte is zero, kExternalClock only when kOptFckMode is exactly 1, and the
// rest when their byte is nonzero.
bool IsEnabled(When when, const OptionModel& model) {
  switch (when) {
    case When::kAlways:
      return true;
    case When::kNever:
      return false;
    case When::kLvdOn:
      return model.Byte(kOptLvdEn) == 0;
    case When::kWarningOn:
      return model.Byte(kOptLvwEn) != 0;
    case When::kWatchdogOn:
      return model.Byte(kOptWdtEn) != 0;
    case When::kExternalClock:
      return model.Byte(kOptFckMode) == 1;
    case When::kVbbOn:
      return model.Byte(kOptVbbEn) == 0;
    case When::kResetEnabled:
      return model.Byte(kOptWdtRstEn) != 0;
    case When::kProtectionOn:
      return model.Byte(kOptLockEnable) != 0;
    case When::kPartialOn:
      // Requires both kOptLockEnable and kOptLockByte to be nonzero; with the lock off, these rows
      // stay disabled whatever the lock byte holds.
      return model.Byte(kOptLockEnable) != 0 && model.Byte(kOptLockByte) != 0;
  }
  // Reached only for a value outside the listed enumerators, and such a condition counts as
  // enabled.
  return true;
}

// Walks the member's forces in order and writes each value into its byte, either unconditionally
// or only when the current byte is above the limit. For example, TK9110 with kOptLvwSel at 3 gets
// 1, while at 1 the byte is left alone. A later force on the same byte sees the earlier write.
void ApplyOpeningForces(const RegisterConfigMember& member, OptionModel& model) {
  for (const OpeningForce& force : member.forced) {
    if (force.onlyAbove == kAlwaysForced || model.Byte(force.optionByte) > force.onlyAbove) {
      model.SetByte(force.optionByte, force.value);
    }
  }
}

}  // namespace chipconfig
