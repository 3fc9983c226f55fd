// ParseBootScript: CPU kinds, step sections, key conversions, register pairs.
#include <gtest/gtest.h>

#include <string>

#include "scriptparser/ConfigAccess.h"
#include "temp_dir.h"

namespace {

const std::string kFixtures = MORVID_SCRIPT_FIXTURES;

// Relative code file paths in a script are expected to resolve under this directory.
std::string AppDirectory() {
  C_CLString directory;
  return GetAppDirectory(directory).str();
}

// Parses `script` from a fresh file; the result code goes to *result. Every
// script is parsed from memory as well, which must give the same result, CPU
// kind and steps.
ScriptActionList Parse(const std::string& script, int* cpuKind, int* result) {
  TempDir dir;
  ScriptActionList actions;
  // Kept so that the parse from memory starts from the same CPU kind as the parse from file.
  const int cpuKindBefore = *cpuKind;
  *result = ParseBootScript(dir.Write("Zuvo.conf", script).c_str(), cpuKind, actions);

  BootScriptParse parser;
  ScriptActionList fromText;
  int cpuKindFromText = cpuKindBefore;
  EXPECT_EQ(parser.ParseBootScriptText(script, &cpuKindFromText, fromText), *result) << script;
  EXPECT_EQ(cpuKindFromText, *cpuKind) << script;
  EXPECT_EQ(fromText.GetSize(), actions.GetSize()) << script;
  // Bounded by both sizes so a size mismatch, already reported above, cannot index past either
  // list.
  for (size_t i = 0; i < actions.GetSize() && i < fromText.GetSize(); ++i) {
    EXPECT_TRUE(*fromText.GetAt(i) == *actions.GetAt(i)) << script << " step " << i;
  }
  return actions;
}

TEST(BootScript, RealisticScript) {
  int cpuKind = -1;
  ScriptActionList actions;
  // Result 1 means the script was parsed; the fixture file selects CPU kind 0.
  ASSERT_EQ(ParseBootScript((kFixtures + "/Zuvo.conf").c_str(), &cpuKind, actions), 1);
  EXPECT_EQ(cpuKind, 0);
  ASSERT_EQ(actions.GetSize(), 3u);

  const ScriptAction& reset = *actions.GetAt(0);
  EXPECT_EQ(std::string(reset.stepName), "Step 1");
  EXPECT_EQ(reset.actionType, ACT_RESETDEVICE);
  EXPECT_EQ(std::string(reset.remark), "reset the ICE");

  const ScriptAction& write = *actions.GetAt(1);
  EXPECT_EQ(write.actionType, ACT_WRITE);
  EXPECT_EQ(write.chipTypeIndex, 1);
  EXPECT_EQ(write.address, 0x1000u);
  EXPECT_EQ(write.length, 0x200);
  EXPECT_EQ(write.readBackVerify, 1);
  EXPECT_EQ(std::string(write.commandId), "0x55");
  // A relative CodeFile is joined to the application directory under "\Code\".
  EXPECT_EQ(write.codeFile.str(), AppDirectory() + "\\Code\\fw.bin");

  const ScriptAction& regs = *actions.GetAt(2);
  EXPECT_EQ(regs.registerCount, 2);
  EXPECT_EQ(regs.registerAddresses[0], 0x401Cu);
  EXPECT_EQ(regs.registerValues[0], 0xA5u);
  EXPECT_EQ(regs.registerAddresses[1], 0x401Du);
  EXPECT_EQ(regs.registerValues[1], 0x5Au);
  // Register slots past registerCount stay zero.
  EXPECT_EQ(regs.registerAddresses[2], 0u);
  EXPECT_EQ(regs.disabled, 1);
  // GetAt past the end gives nullptr rather than failing.
  EXPECT_EQ(actions.GetAt(3), nullptr);
}

TEST(BootScript, StepsInFileOrderAndSectionNames) {
  int cpuKind = 0, result = 0;
  // "[Ste]" and "[Version]" are not steps, while "stepX", "STEP1" and "Steps" are: a section
  // counts when its name begins with "step" in any case.
  const ScriptActionList actions = Parse(
      "[Step 2]\nActionType=2\n[Ste]\nActionType=9\n[stepX]\nActionType=3\n[Version]\nActionType=8\n"
      "[STEP1]\n[Steps]\nActionType=4\n",
      &cpuKind, &result);
  ASSERT_EQ(result, 1);
  std::string names;
  for (const ScriptAction& a : actions) names += std::string(a.stepName) + ":" + std::to_string(a.actionType) + " ";
  // "[STEP1]" has no keys but is a section all the same.
  EXPECT_EQ(names, "Step 2:2 stepX:3 STEP1:0 Steps:4 ");
}

struct KeyCase {
  const char* lines;
  const char* what;
  long long expected;
};
// Lets gtest show a failing parameter as its script lines.
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.lines; }

// Maps a field name from the table to its value so one test body can check many fields; an unknown
// name is a test failure.
long long FieldOf(const ScriptAction& a, const std::string& what) {
  if (what == "address") return a.address;
  if (what == "length") return a.length;
  if (what == "switchBlock") return a.switchBlock;
  if (what == "startNumber") return a.startNumber;
  if (what == "startSerialAddress") return a.startSerialAddress;
  if (what == "registerCount") return a.registerCount;
  if (what == "dataLength") return a.dataLength;
  if (what == "endNumber") return a.endNumber;
  if (what == "increOrDecreNum") return a.increOrDecreNum;
  if (what == "eraseBeforeWrite") return a.eraseBeforeWrite;
  if (what == "chipTypeIndex") return a.chipTypeIndex;
  ADD_FAILURE() << "unknown field " << what;
  return -1;
}

class StepKeyTable : public ::testing::TestWithParam<KeyCase> {};

TEST_P(StepKeyTable, ConvertsValue) {
  int cpuKind = 0, result = 0;
  const ScriptActionList actions = Parse(std::string("[Step]\n") + GetParam().lines, &cpuKind, &result);
  ASSERT_EQ(result, 1);
  ASSERT_EQ(actions.GetSize(), 1u);
  EXPECT_EQ(FieldOf(*actions.GetAt(0), GetParam().what), GetParam().expected) << GetParam().lines;
}

// Address and StartAddress read hexadecimal without a prefix, and the later of them wins;
// StartAddress caps at 0x7FFFFFFF while Address takes all 32 bits. Length reads decimal, so "0x10"
// stops at the x and gives 0, and overflow caps at 2147483647; AppSize=10 sets length to 16, read
// as hex. A non-numeric ChipType gives 0. Keys missing from a step take defaults: dataLength 4,
// endNumber 65535, increOrDecreNum 1.
INSTANTIATE_TEST_SUITE_P(
    BootScript, StepKeyTable,
    ::testing::Values(KeyCase{"Address=1000\n", "address", 0x1000}, KeyCase{"address = 0xFFFFFFFF\n", "address", 0xFFFFFFFFLL},
                      KeyCase{"StartAddress=FFFFFFFF\n", "address", 0x7FFFFFFF},
                      KeyCase{"Address=10\nStartAddress=20\n", "address", 0x20},
                      KeyCase{"Length=0x10\n", "length", 0}, KeyCase{"Length=-3\n", "length", -3},
                      KeyCase{"AppSize=10\n", "length", 16}, KeyCase{"LENGTH=99999999999\n", "length", 2147483647},
                      KeyCase{"StartNumber=-12\n", "startNumber", -12},
                      KeyCase{"StartSerialAddr=8000\n", "startSerialAddress", 0x8000},
                      KeyCase{"AutoEraseBeforeWrite=1\n", "eraseBeforeWrite", 1},
                      KeyCase{"ChipType=abc\n", "chipTypeIndex", 0}, KeyCase{"", "dataLength", 4},
                      KeyCase{"", "endNumber", 65535}, KeyCase{"", "increOrDecreNum", 1},
                      KeyCase{"DataLength=2\nEndNumber=9\nIncreOrDecreNum=-1\n", "endNumber", 9},
                      KeyCase{"RegisterNum=0\n", "registerCount", 0}));

TEST(BootScript, FieldsResetBetweenSteps) {
  int cpuKind = 0, result = 0;
  // Step 1 sets fields that step 2 never mentions; step 2 must still show defaults.
  const ScriptActionList actions =
      Parse("[Step 1]\nSwitchBlock=3\nDataLength=8\nRegisterNum=1\nREG0_ADDRE=1\nREG0_VALUE=2\n"
            "CodeFile=D:\\a.bin\n[Step 2]\nActionType=1\n",
            &cpuKind, &result);
  ASSERT_EQ(result, 1);
  ASSERT_EQ(actions.GetSize(), 2u);
  const ScriptAction& second = *actions.GetAt(1);
  EXPECT_EQ(second.switchBlock, 0);
  // Reset to the default 4, not to zero.
  EXPECT_EQ(second.dataLength, 4);
  EXPECT_EQ(second.registerCount, 0);
  EXPECT_EQ(second.registerAddresses[0], 0u);
  EXPECT_TRUE(second.codeFile.IsEmpty());
}

TEST(BootScript, LaterKeyOfTheSameFieldWins) {
  int cpuKind = 0, result = 0;
  // ChipSubType and CommandID both fill commandId, and CodeSrcFile and CodeFile both fill
  // codeFile; key names match in any case.
  const ScriptActionList actions = Parse(
      "[Step]\nChipSubType=A\nCommandID=B\nCodeSrcFile=D:\\x.bin\nCodeFile=E:\\y.bin\n"
      "[Step b]\nCommandID=B\nchipsubtype=A\nCodeDestFile=\nChipTypeOption=opt\nActionAlias=alias\n"
      "SerialNumChar=SN\n",
      &cpuKind, &result);
  ASSERT_EQ(result, 1);
  ASSERT_EQ(actions.GetSize(), 2u);
  EXPECT_EQ(std::string(actions.GetAt(0)->commandId), "B");
  EXPECT_EQ(std::string(actions.GetAt(0)->codeFile), "E:\\y.bin");
  const ScriptAction& b = *actions.GetAt(1);
  // Here the lower-case chipsubtype comes last, so its value replaces CommandID's.
  EXPECT_EQ(std::string(b.commandId), "A");
  EXPECT_TRUE(b.codeDestFile.IsEmpty());
  EXPECT_EQ(std::string(b.chipTypeOption), "opt");
  EXPECT_EQ(std::string(b.actionAlias), "alias");
  EXPECT_EQ(std::string(b.serialNumChar), "SN");
}

TEST(BootScript, RegisterPairsArePositional) {
  int cpuKind = 0, result = 0;
  // Register addresses and values read hexadecimal: "10" gives 0x10.
  ScriptActionList actions = Parse(
      "[Step]\nRegisterNum=2\nREG0_ADDRE=10\nreg0_value=11\nREG1_ADDRE=20\nREG1_VALUE=21\nDisabled=1\n"
      "[Step b]\nRegisterNum=1\nREG5_ADDRE=50\nAddress=99\nLength=7\n"
      "[Step c]\nREG7_ADDRE=33\nRegisterNum=65537\nREG0_ADDRE=44\nREG0_VALUE=45\n"
      "[Step d]\nRegisterNum=2\nREG0_ADDRE=1\nREG0_VALUE=2\nREG1_ADDRE=3\nREG1_VALUE=4\nregisternum=x\n",
      &cpuKind, &result);
  ASSERT_EQ(result, 1);
  ASSERT_EQ(actions.GetSize(), 4u);
  const ScriptAction& a = *actions.GetAt(0);
  EXPECT_EQ(a.registerCount, 2);
  EXPECT_EQ(a.registerAddresses[0], 0x10u);
  EXPECT_EQ(a.registerValues[0], 0x11u);
  EXPECT_EQ(a.registerAddresses[1], 0x20u);
  EXPECT_EQ(a.registerValues[1], 0x21u);
  EXPECT_EQ(a.disabled, 1);
  // A misnamed key keeps position 0 at 0 and is consumed with its partner.
  const ScriptAction& b = *actions.GetAt(1);
  EXPECT_EQ(b.registerCount, 1);
  EXPECT_EQ(b.registerAddresses[0], 0u);
  EXPECT_EQ(b.registerValues[0], 0u);
  EXPECT_EQ(b.address, 0u);
  EXPECT_EQ(b.length, 7);
  // A pair key outside a "RegisterNum" is ignored; the count keeps 16 bits.
  const ScriptAction& c = *actions.GetAt(2);
  EXPECT_EQ(c.registerCount, 1);
  EXPECT_EQ(c.registerAddresses[0], 0x44u);
  EXPECT_EQ(c.registerValues[0], 0x45u);
  EXPECT_EQ(c.registerAddresses[7], 0u);
  // A later count (its key in another case) replaces the whole list: no
  // earlier pair stays behind it.
  const ScriptAction& d = *actions.GetAt(3);
  EXPECT_EQ(d.registerCount, 0);
  EXPECT_EQ(d.registerAddresses[0], 0u);
  EXPECT_EQ(d.registerValues[1], 0u);
}

TEST(BootScript, OversizedRegisterListRejectsScriptAndKeepsCallerState) {
  std::string hundredAndOne = "[Step]\nRegisterNum=101\n";
  for (int j = 0; j < 101; ++j) {
    hundredAndOne += "REG" + std::to_string(j) + "_ADDRE=1\nREG" + std::to_string(j) + "_VALUE=2\n";
  }
  std::string hundred = hundredAndOne;
  // Lowers only the count to 100 while all 101 pairs stay in the text.
  hundred.replace(hundred.find("=101"), 4, "=100");
  const char* scripts[] = {
      hundredAndOne.c_str(),
      "[CPU]\nCPU=GPL162002A\n[Step 1]\nActionType=1\n[Step 2]\nRegisterNum=2\nREG0_ADDRE=1\nREG0_VALUE=2\nREG1_ADDRE=3\n",
      "[Step]\nRegisterNum=-1\n",
  };
  TempDir dir;
  for (const char* script : scripts) {
    ScriptActionList actions;
    ScriptAction existing;
    existing.remark = "kept";
    actions.Add(existing);
    int cpuKind = 77;
    // A rejected script must leave both the CPU kind and the list just as they were passed in.
    EXPECT_EQ(ParseBootScript(dir.Write("Zuvo.conf", script).c_str(), &cpuKind, actions), 0);
    BootScriptParse parser;
    // The parse from memory must fail and preserve state in the same way.
    EXPECT_EQ(parser.ParseBootScriptText(script, &cpuKind, actions), 0);
    EXPECT_EQ(cpuKind, 77);
    ASSERT_EQ(actions.GetSize(), 1u);
    EXPECT_EQ(std::string(actions.GetAt(0)->remark), "kept");
  }
  int cpuKind = 0;
  ScriptActionList actions;
  ASSERT_EQ(ParseBootScript(dir.Write("Zuvo.conf", hundred).c_str(), &cpuKind, actions), 1);
  // 100 registers is still accepted, so the limit lies between 100 and 101.
  EXPECT_EQ(actions.GetAt(0)->registerCount, 100);
  EXPECT_EQ(actions.GetAt(0)->registerValues[99], 2u);
}

TEST(BootScript, CpuKinds) {
  // Kind 14 is what a script gets when no CPU is chosen: no CPU section, an unknown name or an
  // empty value.
  struct { const char* script; int kind; } cases[] = {
      {"[Step]\nActionType=1\n", 14},
      {"[CPU]\nCPU=tk73xx\n", 0},
      {"[cpu]\nCPU=TK73XX\n", 14},
      {"[CPU]\ncpu=TK73XX\n", 14},
      {"[CPU]\nCPU=gpl162006a\n", 18},
      {"[CPU]\nCPU=GPL162xxB\n", 17},
      {"[CPU]\nCPU=CPU_TLA7328\n", 15},
      {"[CPU]\nCPU=bogus\n", 14},
      // The lower-case section is visited too, but reads the value of "CPU".
      {"[CPU]\nCPU=GPL162002A\n[cpu]\nCPU=TK73XX\n", 10},
      {"[CPU]\nCPU=\n", 14},
  };
  for (const auto& c : cases) {
    int cpuKind = -1, result = 0;
    Parse(c.script, &cpuKind, &result);
    EXPECT_EQ(result, 1) << c.script;
    EXPECT_EQ(cpuKind, c.kind) << c.script;
  }
}

TEST(BootScript, AppendsAndFailsWithoutTouchingTheList) {
  TempDir dir;
  ScriptActionList actions;
  int cpuKind = 3;
  // A null, empty or missing path fails with 0 before cpuKind or the list are touched.
  EXPECT_EQ(ParseBootScript(nullptr, &cpuKind, actions), 0);
  EXPECT_EQ(ParseBootScript("", &cpuKind, actions), 0);
  EXPECT_EQ(ParseBootScript(dir.Path("missing.conf").c_str(), &cpuKind, actions), 0);
  EXPECT_EQ(cpuKind, 3);
  EXPECT_EQ(actions.GetSize(), 0u);

  const std::string path = dir.Write("Zuvo.conf", "[Version]\nV=1\n");
  EXPECT_EQ(ParseBootScript(path.c_str(), &cpuKind, actions), 1);
  // A readable script without a CPU section sets the default kind 14 even though it has no steps.
  EXPECT_EQ(cpuKind, 14);
  EXPECT_EQ(actions.GetSize(), 0u);

  dir.Write("Zuvo.conf", "[Step]\nActionType=1\n");
  ASSERT_EQ(ParseBootScript(path.c_str(), &cpuKind, actions), 1);
  // Each parse appends its steps to the list rather than replacing it, so two parses give two
  // steps.
  ASSERT_EQ(ParseBootScript(path.c_str(), &cpuKind, actions), 1);
  EXPECT_EQ(actions.GetSize(), 2u);
}

}  // namespace
