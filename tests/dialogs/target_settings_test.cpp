// The setup pages as the host reaches them: DllUv3Cap codes 1 and 110, the
// "Target Settings" entry of the extension menu, OpenTargetSettings' results and the
// chip header.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "DialogScript.h"
#include "ProjectFixture.h"
#include "TargetSettings.h"
#include "chipconfig/ConfigHeader.h"
#include "chipconfig/ProjectConfigFile.h"
#include "morvid/platform/filesystem.h"
#include "morvid_exports.h"

namespace morvid::test {
namespace {

using platform::kDialogCancel;
using platform::kDialogOk;

// A setup request as the host fills it.
struct Request {
  // Copies at most 63 characters into the zero-filled buffer, so it stays NUL-terminated. An empty
  // project string gives a null projectPath in the record.
  explicit Request(const char* options, const std::string& project = {}) : projectPath(project) {
    std::strncpy(optionBuffer, options, sizeof optionBuffer - 1);
    record.deviceName = "";
    record.optionBuffer = optionBuffer;
    record.projectPath = projectPath.empty() ? nullptr : projectPath.c_str();
  }
  // The record points into this object's own members. A Request must therefore stay where it was
  // built, or those pointers would dangle.
  MorvidSetupRequest record{};
  char optionBuffer[64] = {};
  std::string projectPath;
};

using SetupPages = ProjectFixture;

// DllUv3Cap code 110 opens dialog 5002 with boxes 5003–5005 checked from -O1799. The option text
// changes only on OK (result 1), and Cancel gives 0.
TEST_F(SetupPages, FlashDownloadSetupWritesTheOptionStringOnOkOnly) {
  const struct {
    std::vector<uint16_t> clicks;
    uint16_t closing;
    uint32_t result;
    const char* text;
    bool warned;
  } cases[] = {
      {{5003}, 1, 1, "-S2 -B9600 -O1543", false},
      {{5003, 5004, 5005}, 1, 1, "-S2 -B9600 -O7", true},
      {{5003, 5004, 5005}, 2, 0, "-S2 -B9600 -O1799", false},
  };
  for (const auto& c : cases) {
    DialogScript script;
    script.On(5002, [&](platform::DialogBehaviour& dialog) {
      for (uint16_t id : {5003, 5004, 5005}) EXPECT_TRUE(DialogScript::Control(dialog, id)->checked) << id;
      for (uint16_t id : c.clicks) dialog.Click(id);
      return dialog.Click(c.closing);
    });
    Request request("-S2 -B9600 -O1799");
    // One click on 5003 turns -O1799 into -O1543. Clicking all three turns it into -O7 and shows
    // the warning. Cancel leaves the text at -O1799.
    EXPECT_EQ(DllUv3Cap(110, &request.record), c.result);
    EXPECT_STREQ(request.optionBuffer, c.text);
    ASSERT_EQ(script.Boxes().size(), c.warned ? 1u : 0u);
    if (c.warned) {
      EXPECT_EQ(script.Boxes()[0].text, "Nothing to do. All Download Functions are now disabled.");
      EXPECT_EQ(script.Boxes()[0].caption, "Flash Download Warning");
    }
    // Cancel puts the download functions back, so nothing cancelled persists.
    if (c.closing == 2) {
      // The boxes act at once, so only this check shows that Cancel put the download options back.
      EXPECT_EQ(Options().DownloadOptions(), 1799u);
    }
  }
}

// Code 1 opens the chip's register dialog. OK rewrites the option text, adding -B115200 and
// turning -O1792 into -O1793 after the click on 1013. Cancel leaves the text and returns 0. The
// project file exists after both.
TEST_F(SetupPages, TargetSettingsPageAcceptsTheSettingsOnlyOnOk) {
  chipconfig::SetChipType(chipconfig::kChipTK7325);
  for (const int closing : {kDialogOk, kDialogCancel}) {
    DialogScript script;
    script.Clicks(5020, {1013}, static_cast<uint16_t>(closing));
    Request request("-S3 -O1792", ProjectPath());
    EXPECT_EQ(DllUv3Cap(1, &request.record), closing == kDialogOk ? 1u : 0u);
    EXPECT_STREQ(request.optionBuffer, closing == kDialogOk ? "-S3 -B115200 -O1793" : "-S3 -O1792");
    EXPECT_TRUE(std::filesystem::exists(ProjectFile()));
  }
}

// The host's path text is the project file's path; its folder gets the
// project configuration, and the text itself stays as it was.
TEST_F(SetupPages, TheProjectPathIsReadNotShortened) {
  // The path is handed over in a writable buffer, so any change made to it would show. With no
  // handler registered, the dialog ends as Cancel.
  chipconfig::SetChipType(chipconfig::kChipTK7335);
  std::string path = ProjectPath();
  std::vector<char> text(path.begin(), path.end());
  text.push_back('\0');
  DialogScript script;
  EXPECT_EQ(OpenTargetSettings(text.data()), kDialogCancel);
  EXPECT_STREQ(text.data(), path.c_str());
  EXPECT_TRUE(std::filesystem::exists(ProjectFile()));
}

// Each of these ends before a dialog opens: an unknown chip gives 0, a missing project folder
// gives kProjectConfigNotCreatable, and an unloadable configuration gives 2.
TEST_F(SetupPages, ResultsWithoutADialog) {
  DialogScript script;
  chipconfig::SetChipType(chipconfig::kChipUnknown);
  EXPECT_EQ(OpenTargetSettings(ProjectPath().c_str()), 0);
  EXPECT_TRUE(script.Shown().empty());

  chipconfig::SetChipType(chipconfig::kChipTK7325);
  const std::string missingFolder = HostPath("missing/Counter.uvproj");
  EXPECT_EQ(OpenTargetSettings(missingFolder.c_str()), chipconfig::kProjectConfigNotCreatable);
  // A folder in place of the project file cannot be loaded as a configuration.
  std::filesystem::create_directories(dir.Path("blocked/Kv73ProjCfg.ini"));
  EXPECT_EQ(OpenTargetSettings(HostPath("blocked/Counter.uvproj").c_str()), 2);
  EXPECT_TRUE(script.Shown().empty());
}

TEST_F(SetupPages, TheMenuEntryAsksBeforeTakingChangedValues) {
  // The template is restored at the end: the menu entry may store into it.
  const std::string templatePath = platform::NativePath(chipconfig::ConfigTemplatePath());
  // The template's bytes are saved first, so the loop's OK answers cannot leave it changed for
  // later tests.
  const std::string templateBefore = ReadBytes(templatePath);
  ASSERT_FALSE(templateBefore.empty()) << templatePath;
  MorvidMenuEntry* menu = nullptr;
  // AG_Init returns the menu table through its second argument, and the first entry is "Target
  // Settings".
  AG_Init(0x0307, &menu);
  ASSERT_NE(menu, nullptr);
  ASSERT_STREQ(menu[0].text, "Target Settings");
  chipconfig::SetChipType(chipconfig::kChipTK7326);

  const struct {
    uint16_t closing;
    int answer;
    std::vector<uint16_t> clicks;
    bool asked;
    uint32_t options;
  } cases[] = {
      {2, platform::kIdOk, {5002}, false, 0x700},
      {1, platform::kIdOk, {}, false, 0x700},
      {1, platform::kIdCancel, {5002}, true, 0x700},
      {1, platform::kIdOk, {5002}, true, 0x704},
  };
  for (const auto& c : cases) {
    // Each pass starts from an empty option string, so the cases do not build on one another.
    Options().ParseOptionString("", "");
    DialogScript script;
    script.SetBoxAnswer(c.answer);
    script.Clicks(5025, c.clicks, c.closing);
    menu[0].handler(&menu[0]);
    EXPECT_EQ(script.Shown(), std::vector<uint16_t>{5025});
    ASSERT_EQ(script.Boxes().size(), c.asked ? 1u : 0u);
    if (c.asked) {
      EXPECT_EQ(script.Boxes()[0].text, "Configuration has been changed, take new values ?");
      EXPECT_EQ(script.Boxes()[0].caption, "Target Monitor Notification");
    }
    EXPECT_EQ(Options().DownloadOptions(), c.options);
  }
  // Puts the template back byte for byte.
  std::ofstream(templatePath, std::ios::binary) << templateBefore;
}

TEST(ConfigHeader, TheHeaderBytesOfEachMemoryClass) {
  const struct {
    uint32_t address;
    const char* line;
  } cases[] = {{0x7FFB, " unsigned char code SysTable[5] _at_ 0x7ffb;"},
               {0x3FFB, " unsigned char code SysTable[5] _at_ 0x3ffb;"},
               {0x17FB, " unsigned char code SysTable[5] _at_ 0x17fb;"}};
  for (const auto& c : cases) {
    // Only the address changes between memory classes. It is written in lowercase hex, and every
    // line ends in CRLF.
    EXPECT_EQ(chipconfig::HeaderText(c.address), std::string("#ifndef __KV_MCU_CONFIG_H_\r\n"
                                                              "#define __KV_MCU_CONFIG_H_\r\n"
                                                              "\r\n"
                                                              "\r\n") +
                                                     c.line + "\r\n\r\n#endif  //endif __KV_MCU_CONFIG_H_\r\n");
  }
}

TEST(ConfigHeader, TheIncludeFolderIsBesideTheExecutablesFolder) {
  EXPECT_EQ(chipconfig::HeaderIncludeFolder("X:\\A\\B\\host.exe"), "X:\\A\\C51\\INC\\TKC7300\\");
  EXPECT_EQ(chipconfig::HeaderIncludeFolder("C:\\Keil\\UV4\\UV4.exe"), "C:\\Keil\\C51\\INC\\TKC7300\\");
  EXPECT_EQ(chipconfig::HeaderIncludeFolder("/opt/keil/uv4/host"), "/opt/keil\\C51\\INC\\TKC7300\\");
}

// The header is written byte for byte once per include folder and memory
// class; an existing header is left alone, and TK7335 follows "MTP 16KB".
TEST_F(SetupPages, TheHeaderIsWrittenOnceAndFollowsTheMemoryClass) {
  // With the flag set, TK7335 writes TK73xx_Sys.h at 0x3FFB. Without it, TK7335 writes
  // TK7321_Sys.h at 0x7FFB. An existing TK2410_Sys.h keeps its content. Each of these calls
  // returns 1; only a null path returns 0.
  std::filesystem::create_directories(dir.Path("Keil/C51/INC"));
  const std::string host = HostPath("Keil/UV4/UV4.exe");
  const std::string folder = HostPath("Keil/C51/INC/TKC7300/");
  chipconfig::SetChipType(chipconfig::kChipTK7335);
  chipconfig::SetMtp16kFlag(true);
  EXPECT_EQ(chipconfig::WriteConfigHeaderBeside(host), 1);
  EXPECT_EQ(ReadBytes(folder + "TK73xx_Sys.h"), chipconfig::HeaderText(0x3FFB));
  chipconfig::SetMtp16kFlag(false);
  EXPECT_EQ(chipconfig::WriteConfigHeaderBeside(host), 1);
  EXPECT_EQ(ReadBytes(folder + "TK7321_Sys.h"), chipconfig::HeaderText(0x7FFB));

  std::ofstream(folder + "TK2410_Sys.h", std::ios::binary) << "mine";
  chipconfig::SetChipType(chipconfig::kChipTK2410);
  EXPECT_EQ(chipconfig::WriteConfigHeaderBeside(host), 1);
  EXPECT_EQ(ReadBytes(folder + "TK2410_Sys.h"), "mine");

  // Without C51\INC the folder is not made and nothing is written.
  EXPECT_EQ(chipconfig::WriteConfigHeaderBeside(HostPath("Other/UV4/UV4.exe")), 1);
  EXPECT_FALSE(std::filesystem::exists(dir.Path("Other")));
  EXPECT_EQ(chipconfig::WriteHeaderFile(nullptr), 0);
}

// OK in the TK7335 dialog decides the memory class the header follows;
// TK9121's hidden "MTP 16KB" byte leaves the flag its selection gave.
TEST_F(SetupPages, OkSetsTheVariantFlagsOfTheChip) {
  // OK after clicking 5030 and 5031 sets both the Mtp16k and VerifyPram flags.
  chipconfig::SetChipType(chipconfig::kChipTK7335);
  WriteOptions({});
  DialogScript script;
  script.Clicks(5021, {5030, 5031});
  EXPECT_EQ(OpenTargetSettings(ProjectPath().c_str()), kDialogOk);
  EXPECT_TRUE(chipconfig::Mtp16kFlag());
  EXPECT_TRUE(chipconfig::VerifyPramFlag());

  // Selecting TK9121 already sets Mtp16k. OK in its dialog keeps that flag and clears VerifyPram.
  ASSERT_EQ(chipconfig::SelectChip("xxTK9121", ""), 1);
  EXPECT_TRUE(chipconfig::Mtp16kFlag());
  script.Clicks(5023, {});
  EXPECT_EQ(OpenTargetSettings(ProjectPath().c_str()), kDialogOk);
  EXPECT_TRUE(chipconfig::Mtp16kFlag());
  EXPECT_FALSE(chipconfig::VerifyPramFlag());
}

}  // namespace
}  // namespace morvid::test
