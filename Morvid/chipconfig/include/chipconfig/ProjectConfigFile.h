// The project configuration file: each project folder gets its own copy of
// the tool configuration template that ships beside the host executable, made
// once and never replaced.
#pragma once
#include <string>

namespace chipconfig {

constexpr const char kProjectConfigFileName[] = "Kv73ProjCfg.ini";

enum EnsureProjectConfigResult : int {
  kProjectConfigReady = 0,           // the file exists or was created
  kProjectConfigNotCreatable = -1,   // the file cannot be created or written
  kProjectConfigNoTemplate = -2,     // the template cannot be opened or read
};

// "\conf\zuvo.ini" in the folder of `executablePath` (the path cut at its last
// "\", or when it has none at its last "/").
std::string TemplatePathBeside(const std::string& executablePath);
// "zuvo.ini" of the tool configuration folder in use for the running
// executable (ToolConfigFolder: $MORVID_CONF_DIR, "conf" beside the
// executable, then the installed folder).
std::string ConfigTemplatePath();

// Makes sure `projectFilePath` exists: an existing file or folder of that path
// is left as it is; otherwise the file is created as a line-for-line text copy
// of the template. A file that could not be filled completely is removed
// again, so a later call tries anew. Returns an EnsureProjectConfigResult.
int EnsureProjectConfig(const char* projectFilePath, const std::string& templatePath);
// The same with the template beside the running executable.
int EnsureProjectConfig(const char* projectFilePath);

}  // namespace chipconfig
