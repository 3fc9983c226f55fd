// Creation of the project configuration file from the template.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "chipconfig/ProjectConfigFile.h"
#include "morvid/platform/system.h"
#include "temp_dir.h"

namespace chipconfig {
namespace {

// Ends without a line break and has one line longer than a single read.
std::string TemplateText() {
  // The 3000-character BOOT_SCRIPT line and the missing final line break test that the copy
  // neither splits long lines nor appends a newline.
  return "; tool configuration\n[USBTOOL]\nDEV_NUM=1\nBOOT_SCRIPT=" + std::string(3000, 'x') +
         "\n\n[ChipType]\n0x73=TK73XX";
}

TEST(ProjectConfigFile, CreatesALineForLineCopyOfTheTemplate) {
  TempDir dir;
  const std::string templatePath = dir.Write("zuvo.ini", TemplateText());
  const std::string project = dir.Path("Kv73ProjCfg.ini");
  // A newly created file counts as ready, the same status an existing file gets.
  EXPECT_EQ(EnsureProjectConfig(project.c_str(), templatePath), kProjectConfigReady);
  // Compares the text exactly, so an added or dropped line break would fail.
  EXPECT_EQ(ReadText(project), TemplateText());
}

// The caller composes the path Windows style: folder + "\Kv73ProjCfg.ini".
TEST(ProjectConfigFile, AcceptsBackslashSeparatedPaths) {
  TempDir dir;
  const std::string templatePath = dir.Write("zuvo.ini", "[USBTOOL]\nDEV_NUM=2\n");
  // Joins the path with a backslash. The test then reads the file through the native path, so the
  // backslash must have been taken as a folder separator.
  const std::string project = dir.Root().string() + "\\" + kProjectConfigFileName;
  EXPECT_EQ(EnsureProjectConfig(project.c_str(), templatePath), kProjectConfigReady);
  EXPECT_EQ(ReadText(dir.Path(kProjectConfigFileName)), "[USBTOOL]\nDEV_NUM=2\n");
}

TEST(ProjectConfigFile, ExistingFileOrFolderIsLeftAlone) {
  TempDir dir;
  const std::string templatePath = dir.Write("zuvo.ini", TemplateText());
  const std::string project = dir.Write("Kv73ProjCfg.ini", "[KV73xxUIOpt]\nLOCK_ENABLE=1\n");
  EXPECT_EQ(EnsureProjectConfig(project.c_str(), templatePath), kProjectConfigReady);
  EXPECT_EQ(ReadText(project), "[KV73xxUIOpt]\nLOCK_ENABLE=1\n");
  // An existing file is kept even when the template is missing. The template is read only when the
  // file has to be created.
  EXPECT_EQ(EnsureProjectConfig(project.c_str(), dir.Path("missing.ini")), kProjectConfigReady);
  EXPECT_EQ(ReadText(project), "[KV73xxUIOpt]\nLOCK_ENABLE=1\n");

  std::filesystem::create_directory(dir.Root() / "folder");
  // A folder at the project path also counts as ready and is neither replaced nor removed.
  EXPECT_EQ(EnsureProjectConfig(dir.Path("folder").c_str(), templatePath), kProjectConfigReady);
  EXPECT_TRUE(std::filesystem::is_directory(dir.Root() / "folder"));
}

// A missing template leaves no empty project file behind, so the next call
// (with the template in place) creates the real copy.
TEST(ProjectConfigFile, MissingTemplateLeavesNoFile) {
  TempDir dir;
  const std::string project = dir.Path("Kv73ProjCfg.ini");
  // A missing template gives kProjectConfigNoTemplate, and nothing is created at the project path.
  EXPECT_EQ(EnsureProjectConfig(project.c_str(), dir.Path("conf/zuvo.ini")), kProjectConfigNoTemplate);
  EXPECT_FALSE(std::filesystem::exists(project));

  const std::string templatePath = dir.Write("zuvo.ini", "[USBTOOL]\n");
  EXPECT_EQ(EnsureProjectConfig(project.c_str(), templatePath), kProjectConfigReady);
  EXPECT_EQ(ReadText(project), "[USBTOOL]\n");
}

TEST(ProjectConfigFile, UncreatablePathFails) {
  TempDir dir;
  const std::string templatePath = dir.Write("zuvo.ini", TemplateText());
  // When the parent folder is missing, the result is kProjectConfigNotCreatable and the folder is
  // not created. A null or empty path gives the same result.
  const std::string project = dir.Path("no-such-folder/Kv73ProjCfg.ini");
  EXPECT_EQ(EnsureProjectConfig(project.c_str(), templatePath), kProjectConfigNotCreatable);
  EXPECT_FALSE(std::filesystem::exists(dir.Root() / "no-such-folder"));
  EXPECT_EQ(EnsureProjectConfig(nullptr, templatePath), kProjectConfigNotCreatable);
  EXPECT_EQ(EnsureProjectConfig("", templatePath), kProjectConfigNotCreatable);
}

// The path is cut at the last backslash, or at the last slash if there is none, and
// "\conf\zuvo.ini" is appended. In "C:\Keil/UV4/UV4.exe" the backslash after "C:" wins over the
// later slashes.
TEST(ProjectConfigFile, TemplateLiesInTheConfFolderBesideTheExecutable) {
  struct Case {
    const char* executable;
    const char* templatePath;
  } cases[] = {
      {"C:\\Keil\\UV4\\UV4.exe", "C:\\Keil\\UV4\\conf\\zuvo.ini"},
      {"/opt/keil/uv4", "/opt/keil\\conf\\zuvo.ini"},
      {"C:\\Keil/UV4/UV4.exe", "C:\\conf\\zuvo.ini"},  // a "\" is preferred to a later "/"
  };
  for (const Case& c : cases) EXPECT_EQ(TemplatePathBeside(c.executable), c.templatePath) << c.executable;

  // The real template path must end in the suffix, and its folder must be the executable's own
  // folder: a prefix of the executable path with no separator after it.
  const std::string exe = morvid::platform::ExecutablePath();
  const std::string path = ConfigTemplatePath();
  const std::string suffix = "\\conf\\zuvo.ini";
  ASSERT_GT(path.size(), suffix.size());
  EXPECT_EQ(path.substr(path.size() - suffix.size()), suffix);
  const std::string folder = path.substr(0, path.size() - suffix.size());
  EXPECT_EQ(exe.compare(0, folder.size(), folder), 0);
  EXPECT_EQ(exe.find_first_of("\\/", folder.size() + 1), std::string::npos);
}

}  // namespace
}  // namespace chipconfig
