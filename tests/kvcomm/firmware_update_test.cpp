// The firmware update before a flash download: loading the tool configuration
// and boot script once, the log folder, the script on an ICE in boot mode,
// the wait for the ICE to come back, and the debug-mode entry sequence.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <utility>

#include "LinkFixture.h"
#include "morvid/platform/system.h"

namespace kvcomm::test {
namespace {

using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;
using OpSub = std::pair<uint8_t, uint8_t>;

// Byte 6 of a firmware write comes from this table at the step's chip type index: ChipType = 5
// picks 0x15, the sixth key counting from zero.
constexpr char kToolConfig[] =
    "[USBTOOL]\n"
    "DEV_NUM = 1\n"
    "[ChipType]\n"
    "0x10 = TK73XX_TARGET\n"
    "0x11 = TK91XX_TARGET\n"
    "0x12 = TK24XX_TARGET\n"
    "0x13 = ICE_STORAGE\n"
    "0x14 = ICE_LOADER\n"
    "0x15 = ICE_FIRMWARE\n";

// A one-step script that jumps to Address 1234; the jump command carries it as 0x12, 0x34, so the
// value is read as hex.
constexpr char kJumpScript[] =
    "[Step 1]\n"
    "\tActionType = 3\n"
    "\tAddress = 1234\n";

constexpr OpSub kDeviceKindQuery{0xF0, 0x01};
constexpr OpSub kControl{0xFD, 0x00};
// The same op/sub pair serves the debug-mode entry commands and a script's jump step, so tests
// tell them apart only by position and by CDB bytes.
constexpr OpSub kEntryOrJump{0xFF, 0xFF};
constexpr OpSub kResetAlternate{0xFD, 0xFE};
constexpr OpSub kReset{0xFD, 0xFF};
constexpr OpSub kFirmwareWrite{0xFD, 0x2A};

// Chip type 3 sends only these three; chip types 7 and 12 send an extra 0xFF/0xFF command after
// the control and after the alternate reset.
const std::vector<OpSub> kEntrySequence = {kControl, kResetAlternate, kReset};
const std::vector<OpSub> kEntrySequenceWithCommands = {kControl, kEntryOrJump, kResetAlternate, kEntryOrJump,
                                                       kReset};

// The head is taken by value, so appending leaves the caller's list unchanged.
std::vector<OpSub> Concat(std::vector<OpSub> head, const std::vector<OpSub>& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

class FirmwareUpdateTest : public LinkTest {
 protected:
  // The configuration and script are loaded only once and then kept across downloads, so each test
  // forgets them first; otherwise it would run with the previous test's files.
  void SetUp() override {
    LinkTest::SetUp();
    KVCommInterface::ForgetLoadedConfiguration();
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // A folder per test name, emptied first, so files left by an earlier run or test cannot
    // satisfy a lookup.
    dir_ = std::filesystem::path(::testing::TempDir()) / (std::string("kvcomm_fw_") + info->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_ / "conf");
    WriteText("conf/zuvo.ini", kToolConfig);
    WriteText("conf/Zuvo.conf", kJumpScript);
    link_->SetApplicationDirectory(dir_.string());
    // Records each requested delay instead of waiting, so tests can check the 1000 ms search
    // pauses and the 500 ms pause before entry.
    link_->SetSleep([this](uint32_t ms) { sleeps_.push_back(ms); });
    // A serial must be present for the boot-mode release to succeed;
    // AFailedReleaseStopsBeforeTheSearch clears it to force the failure.
    dev_.serials = {"SN-BOOT"};
    profile_.chipType = 3;
  }
  void TearDown() override {
    // The error_code overload keeps a failed removal from throwing during teardown.
    KVCommInterface::ForgetLoadedConfiguration();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
    LinkTest::TearDown();
  }

  void WriteText(const std::string& name, const std::string& text) {
    std::ofstream out(dir_ / name, std::ios::binary | std::ios::trunc);
    out << text;
  }
  // Byte i is the low 8 bits of i * 7. Returns the full path so it can go straight into a CodeFile
  // line.
  std::string WriteBytes(const std::string& name, uint32_t size) {
    std::ofstream out(dir_ / name, std::ios::binary | std::ios::trunc);
    for (uint32_t i = 0; i < size; ++i) out.put(static_cast<char>(i * 7));
    return (dir_ / name).string();
  }
  // An answer of 0x01 is treated as running firmware (the link then goes straight to entry); 0x00
  // is treated as boot mode, which runs the script first.
  void DeviceKindAnswers(uint8_t kind) { Answer(0xF0, 0x01, kvusb::kResultOk, {kind}); }

  int Download() {
    // The link prints progress to stdout, so it is captured for the text checks.
    CaptureStdout();
    const int result = link_->DownloadFirmware();
    printed_ = GetCapturedStdout();
    return result;
  }
  std::vector<OpSub> Ops() const {
    std::vector<OpSub> ops;
    for (const auto& c : Commands()) ops.emplace_back(c.op(), c.sub());
    return ops;
  }
  // The debug text opens with both configuration paths joined by backslashes and with no separator
  // between them; the expected prefix is built the same way on every platform.
  std::string ConfPaths() const {
    const std::string dir = dir_.string();
    return dir + "\\conf\\zuvo.ini" + dir + "\\conf\\Zuvo.conf";
  }
  // Leaves queued answers in place; cases that need fresh answers clear dev_.answers themselves.
  void ClearRecords() {
    dev_.commands.clear();
    debugText_.clear();
    sleeps_.clear();
  }

  std::filesystem::path dir_;
  std::vector<uint32_t> sleeps_;
  std::string printed_;
};

TEST_F(FirmwareUpdateTest, RunningFirmwareGoesStraightToTheEntrySequence) {
  struct ChipCase {
    int32_t chip;
    std::vector<OpSub> sequence;
    std::string debug;
  };
  const std::vector<ChipCase> cases = {
      {3, kEntrySequence, "finished\r\n"},
      {7, kEntrySequenceWithCommands, "EntryCmd0:0EntryCmd1:0finished\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.chip);
    ClearRecords();
    dev_.answers.clear();
    profile_.chipType = c.chip;
    DeviceKindAnswers(0x01);
    ASSERT_EQ(Download(), 1);
    EXPECT_EQ(printed_, "begin download fw:\n");
    EXPECT_EQ(Ops(), Concat({kDeviceKindQuery}, c.sequence));
    // The control command carries 6 in byte 7. Each entry command carries 4 in byte 6.
    EXPECT_EQ(Commands()[1].cdb, ExpectedCdb({{0, 0xFD}, {1, 0x00}, {7, 6}}));
    for (const auto& command : Commands()) {
      if (command.op() == 0xFF) {
        EXPECT_EQ(command.cdb, ExpectedCdb({{0, 0xFF}, {1, 0xFF}, {6, 4}}));
      }
    }
    EXPECT_EQ(debugText_, ConfPaths() + c.debug);
    // Running firmware needs no search, so the only delay is the 500 ms before entry, and nothing
    // is released.
    EXPECT_EQ(sleeps_, std::vector<uint32_t>{500});
    EXPECT_TRUE(dev_.released.empty());
    EXPECT_EQ(link_->GetDeviceKind(), kDeviceKindFirmware);
  }
}

// Queued answers for one op/sub are used in order, so CheckCondition goes to EntryCmd0 (logged as
// 4) and OsFailure to EntryCmd1 (logged as 1). The download still returns 1.
TEST_F(FirmwareUpdateTest, EntryAnswersAreReportedButNotJudged) {
  profile_.chipType = 12;
  DeviceKindAnswers(0x01);
  Answer(0xFF, 0xFF, kvusb::kResultCheckCondition);
  Answer(0xFF, 0xFF, kvusb::kResultOsFailure);
  Answer(0xFD, 0x00, kvusb::kResultCheckCondition);
  EXPECT_EQ(Download(), 1);
  EXPECT_EQ(Ops(), Concat({kDeviceKindQuery}, kEntrySequenceWithCommands));
  EXPECT_EQ(debugText_, ConfPaths() + "EntryCmd0:4EntryCmd1:1finished\r\n");
}

TEST_F(FirmwareUpdateTest, BootModeRunsTheScriptAndWaitsForTheIceToComeBack) {
  const std::string firmware = WriteBytes("fw1300.bin", 1300);
  WriteText("conf/Zuvo.conf", "[CPU]\nCPU = TK73XX\n"
                              "[Step 1]\n\tActionType = 1\n\tChipType = 5\n\tAddress = 0\n\tCodeFile = " +
                                  firmware +
                                  "\n"
                                  "[Step 2]\n\tActionType = 3\n\tAddress = 1234\n"
                                  "[Step 3]\n\tActionType = 5\n");
  DeviceKindAnswers(0x00);
  // The first two searches find no ICE and the third finds the firmware serial; each search
  // follows a 1000 ms pause and logs its count as icnt.
  dev_.laterEnumerations = {{}, {}, {"SN-FIRMWARE"}};

  ASSERT_EQ(Download(), 1);
  // Step 1 writes the 1300-byte file in two firmware writes, step 2 jumps, and step 3 (ActionType
  // 5) resets; the entry sequence follows once the ICE is back.
  EXPECT_EQ(Ops(), Concat({kDeviceKindQuery, kFirmwareWrite, kFirmwareWrite, kEntryOrJump, kReset}, kEntrySequence));
  // Byte 6 is the code the tool configuration lists at the step's chip type index.
  EXPECT_EQ(Commands()[1].cdb, ExpectedCdb({{0, 0xFD}, {1, 0x2A}, {4, 0x02}, {6, 0x15}, {8, 2}, {13, 3}}));
  EXPECT_EQ(Commands()[2].cdb, ExpectedCdb({{0, 0xFD}, {1, 0x2A}, {6, 0x15}, {8, 1}, {13, 3}}));
  EXPECT_EQ(Commands()[3].cdb, ExpectedCdb({{0, 0xFF}, {1, 0xFF}, {4, 0x12}, {5, 0x34}}));
  // Device index 0 is released after the script and before the search, and the serial found by the
  // search is then selected.
  EXPECT_EQ(dev_.released, std::vector<int>{0});
  EXPECT_EQ(dev_.enumerations, 3);
  EXPECT_EQ(dev_.selected, std::vector<std::string>{"SN-FIRMWARE"});
  EXPECT_STREQ(link_->GetSerialNumber(), "SN-FIRMWARE");
  EXPECT_EQ(sleeps_, (std::vector<uint32_t>{1000, 1000, 1000, 500}));
  EXPECT_NE(printed_.find("SN: \"SN-FIRMWARE\" is selected.\n"), std::string::npos);
  EXPECT_EQ(debugText_, ConfPaths() + "icnt:0\r\nicnt:0\r\nicnt:1\r\nfinished\r\n");
}

// Only the bound on searches ends the wait: the default bound gives kReenumerationAttempts
// searches, each after a 1000 ms pause; nothing after the jump is sent and the download returns 0.
TEST_F(FirmwareUpdateTest, AnIceThatNeverComesBackFailsAfterTheBound) {
  DeviceKindAnswers(0x00);
  dev_.laterEnumerations = {{}};
  EXPECT_EQ(Download(), 0);
  EXPECT_EQ(dev_.enumerations, kReenumerationAttempts);
  EXPECT_EQ(sleeps_, std::vector<uint32_t>(kReenumerationAttempts, 1000));
  EXPECT_EQ(Ops(), (std::vector<OpSub>{kDeviceKindQuery, kEntryOrJump}));

  ClearRecords();
  dev_.enumerations = 0;
  // A lower bound set on the link takes effect on the next download; the serial list is restored
  // so that the release succeeds again.
  link_->SetReenumerationAttempts(2);
  dev_.serials = {"SN-BOOT"};
  dev_.laterEnumerations = {{}};
  EXPECT_EQ(Download(), 0);
  EXPECT_EQ(dev_.enumerations, 2);
}

TEST_F(FirmwareUpdateTest, ScriptOutcomesDecideWhetherTheEntrySequenceRuns) {
  struct ScriptCase {
    const char* name;
    std::string script;
    std::vector<std::pair<OpSub, kvusb::KVResult>> failures;
    int result;
    std::vector<OpSub> ops;
  };
  // An unsupported step ends the script, yet the download still returns 1 and runs entry. A
  // failing jump returns 0 with no entry. A missing code file fails before any write is sent.
  const std::vector<ScriptCase> cases = {
      {"unsupported step ends the script",
       "[Step 1]\n\tActionType = 2\n[Step 2]\n\tActionType = 3\n",
       {},
       1,
       Concat({kDeviceKindQuery}, kEntrySequence)},
      {"failing step", kJumpScript, {{kEntryOrJump, kvusb::kResultCheckCondition}}, 0, {kDeviceKindQuery, kEntryOrJump}},
      {"missing code file",
       "[Step 1]\n\tActionType = 1\n\tChipType = 5\n\tCodeFile = " + (dir_ / "absent.bin").string() +
           "\n[Step 2]\n\tActionType = 3\n",
       {},
       0,
       {kDeviceKindQuery}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The script would otherwise stay loaded from the first case, and every case would run that
    // one.
    KVCommInterface::ForgetLoadedConfiguration();
    ClearRecords();
    dev_.answers.clear();
    dev_.released.clear();
    dev_.serials = {"SN-BOOT"};
    dev_.laterEnumerations = {{"SN-FIRMWARE"}};
    WriteText("conf/Zuvo.conf", c.script);
    DeviceKindAnswers(0x00);
    for (const auto& [opSub, result] : c.failures) Answer(opSub.first, opSub.second, result);
    EXPECT_EQ(Download(), c.result);
    EXPECT_EQ(Ops(), c.ops);
    // The ICE is released only when the download succeeds.
    EXPECT_EQ(dev_.released.size(), c.result == 1 ? 1u : 0u);
  }
}

TEST_F(FirmwareUpdateTest, AFailedReleaseStopsBeforeTheSearch) {
  DeviceKindAnswers(0x00);
  dev_.serials.clear();
  // With no serial the release fails, so the download stops before any search and prints the
  // message.
  EXPECT_EQ(Download(), 0);
  EXPECT_EQ(printed_, "begin download fw:\nFailed to set device serial number!!\n");
  EXPECT_EQ(dev_.enumerations, 0);
}

// The kind left from an earlier answer says nothing about the ICE now.
TEST_F(FirmwareUpdateTest, AFailedDeviceKindQueryFailsTheDownload) {
  for (uint8_t earlierKind : {uint8_t{0x00}, uint8_t{0x01}}) {
    SCOPED_TRACE(int{earlierKind});
    ClearRecords();
    dev_.answers.clear();
    // A successful query first leaves a known kind behind; the failing query must then end the
    // download after the query alone, whichever kind was left.
    DeviceKindAnswers(earlierKind);
    ASSERT_EQ(link_->GetUsbDeviceType(), kvusb::kResultOk);
    dev_.answers.clear();
    Answer(0xF0, 0x01, kvusb::kResultOsFailure);
    dev_.commands.clear();
    EXPECT_EQ(Download(), 0);
    EXPECT_EQ(Ops(), std::vector<OpSub>{kDeviceKindQuery});
    EXPECT_TRUE(dev_.released.empty());
  }
}

TEST_F(FirmwareUpdateTest, MissingConfigurationFailsAndIsLoadedOnTheNextCall) {
  std::filesystem::remove(dir_ / "conf/zuvo.ini");
  DeviceKindAnswers(0x01);
  // The configuration is read before the device-kind query, so a missing tool configuration fails
  // with no command sent.
  EXPECT_EQ(Download(), 0);
  EXPECT_EQ(debugText_, ConfPaths() + "Set Config fail!!!\n");
  EXPECT_TRUE(Commands().empty());

  ClearRecords();
  std::filesystem::remove(dir_ / "conf/Zuvo.conf");
  WriteText("conf/zuvo.ini", kToolConfig);
  // A failed load is not kept: the next call reads the configuration again and now fails on the
  // missing script.
  EXPECT_EQ(Download(), 0);
  EXPECT_EQ(debugText_, ConfPaths() + "Parse BootScript fail!!!\n");
  EXPECT_TRUE(Commands().empty());

  ClearRecords();
  WriteText("conf/Zuvo.conf", kJumpScript);
  // With both files present the load succeeds and holds the one jump step of kJumpScript.
  EXPECT_EQ(Download(), 1);
  EXPECT_EQ(link_->GetBootActions().GetSize(), 1u);
}

TEST_F(FirmwareUpdateTest, ASecondDownloadKeepsTheLoadedScript) {
  DeviceKindAnswers(0x00);
  dev_.laterEnumerations = {{"SN-FIRMWARE"}, {"SN-FIRMWARE"}};
  ASSERT_EQ(Download(), 1);
  ASSERT_EQ(Commands()[1].Address(), 0x1234u);

  // The tool configuration is removed and the script is replaced with two resets; the second
  // download still jumps to 0x1234 with one step, showing that a loaded script is not read again.
  std::filesystem::remove(dir_ / "conf/zuvo.ini");
  WriteText("conf/Zuvo.conf", "[Step 1]\n\tActionType = 5\n[Step 2]\n\tActionType = 5\n");
  ClearRecords();
  ASSERT_EQ(Download(), 1);
  EXPECT_EQ(Ops(), Concat({kDeviceKindQuery, kEntryOrJump}, kEntrySequence));
  EXPECT_EQ(Commands()[1].Address(), 0x1234u);
  EXPECT_EQ(link_->GetBootActions().GetSize(), 1u);
  // The paths are still logged even though the files are not read again.
  EXPECT_EQ(debugText_, ConfPaths() + "icnt:1\r\nfinished\r\n");
}

TEST_F(FirmwareUpdateTest, TheLogFolderIsCreatedWheneverItIsMissing) {
  DeviceKindAnswers(0x01);
  ASSERT_EQ(Download(), 1);
  EXPECT_TRUE(std::filesystem::is_directory(dir_ / "log"));
  // The folder is checked on every download, not only the first.
  std::filesystem::remove_all(dir_ / "log");
  ASSERT_EQ(Download(), 1);
  EXPECT_TRUE(std::filesystem::is_directory(dir_ / "log"));
}

TEST_F(FirmwareUpdateTest, WithoutAnApplicationFolderTheNamedConfigurationFolderIsRead) {
  // The default link looks the configuration up; the variable names it.
  link_->SetApplicationDirectory("");
  const std::string named = (dir_ / "conf").string();
  // SetEnv is reset right after the call, so later tests do not pick up this folder.
  ASSERT_TRUE(morvid::platform::SetEnv("MORVID_CONF_DIR", named.c_str()));
  DeviceKindAnswers(0x01);
  const int result = Download();
  morvid::platform::SetEnv("MORVID_CONF_DIR", "");
  EXPECT_EQ(result, 1);
  // rfind from position 0 checks only that the text starts with the two paths under the named
  // folder.
  EXPECT_EQ(debugText_.rfind(named + "\\zuvo.ini" + named + "\\Zuvo.conf", 0), 0u) << debugText_;
  EXPECT_EQ(Ops(), Concat({kDeviceKindQuery}, kEntrySequence));
}

TEST_F(FirmwareUpdateTest, ALogFolderThatCannotBeCreatedFailsTheDownload) {
  // The application directory is a plain file, so no folder can go inside it.
  WriteText("not_a_folder", "x");
  const std::string blocked = (dir_ / "not_a_folder").string();
  link_->SetApplicationDirectory(blocked);
  DeviceKindAnswers(0x01);
  EXPECT_EQ(Download(), 0);
  // The paths are logged before the folder step. No "Set Config fail" appears although conf is
  // absent, so the folder is made before the configuration is read, and before any command.
  EXPECT_EQ(printed_, "begin download fw:\nSystem error(CreateAllDirectories)!!!\n");
  EXPECT_EQ(debugText_, blocked + "\\conf\\zuvo.ini" + blocked + "\\conf\\Zuvo.conf" +
                            "System error(CreateAllDirectories)!!!\n");
  EXPECT_TRUE(Commands().empty());
}

TEST_F(FirmwareUpdateTest, BootStepsRunByTypeUntilTheListEnds) {
  auto step = [](int32_t type) {
    ScriptAction action;
    action.actionType = type;
    return action;
  };
  // Each case builds a list and runs it through RunBootActions directly, without the download
  // around it.
  ScriptAction disabledJump = step(ACT_JUMP);
  disabledJump.disabled = 1;
  ScriptAction registers = step(ACT_WRITE);
  registers.chipTypeIndex = 14;
  registers.registerCount = 2;
  registers.registerAddresses[0] = 0x10;
  registers.registerAddresses[1] = 0x20;
  registers.registerValues[1] = 0xA5;
  ScriptAction tooManyRegisters = registers;
  // One pair more than the record holds.
  tooManyRegisters.registerCount = kMaxRegisterPairs + 1;
  ScriptAction raw = step(ACT_SENDCOMMAND);
  raw.commandId = "FD 00 07";
  ScriptAction read = step(ACT_READ);
  read.length = 10;
  read.codeFile = (dir_ / "read.bin").string().c_str();
  ScriptAction negativeRead = read;
  negativeRead.length = -1;

  struct WalkCase {
    const char* name;
    std::vector<ScriptAction> steps;
    int result;
    std::vector<OpSub> ops;
  };
  const std::vector<WalkCase> cases = {
      {"empty list", {}, 1, {}},
      {"type above 10 ends the walk", {step(ACT_JUMP), step(ACT_SETAPPVARIABLE), step(ACT_JUMP)}, 1, {kEntryOrJump}},
      {"disabled step skipped", {disabledJump, step(ACT_RESETDEVICE)}, 1, {kReset}},
      {"register list", {registers}, 1, {kFirmwareWrite, kFirmwareWrite}},
      {"raw command", {raw}, 1, {kControl}},
      {"read to file", {read}, 1, {{0xFF, 0x28}}},
      {"negative length refused", {negativeRead, step(ACT_JUMP)}, 0, {}},
      {"register count beyond the record", {tooManyRegisters, step(ACT_JUMP)}, 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dev_.commands.clear();
    ScriptActionList list;
    for (const auto& s : c.steps) list.Add(s);
    EXPECT_EQ(link_->RunBootActions(list), c.result);
    EXPECT_EQ(Ops(), c.ops);
  }
  // Each of these types returns kResultUnsupportedBootStep at once, with no command for it and
  // none for the jump after it.
  for (int32_t type : {2, 4, 6, 8, 9, 10, -1}) {
    SCOPED_TRACE(type);
    dev_.commands.clear();
    ScriptActionList list;
    list.Add(step(type));
    list.Add(step(ACT_JUMP));
    EXPECT_EQ(link_->RunBootActions(list), static_cast<int>(kvusb::kResultUnsupportedBootStep));
    EXPECT_TRUE(Commands().empty());
  }

  dev_.commands.clear();
  ScriptActionList list;
  list.Add(registers);
  ASSERT_EQ(link_->RunBootActions(list), 1);
  // The second register write goes to 0x20 with its value as four bytes, most significant first.
  EXPECT_EQ(Commands()[1].Address(), 0x20u);
  EXPECT_EQ(Commands()[1].dataOut, (std::vector<uint8_t>{0, 0, 0, 0xA5}));
}

}  // namespace
}  // namespace kvcomm::test
