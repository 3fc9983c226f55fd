// `morvid options`: the chip options of a project as the chip's Register
// Config offers them. Shown with their values, allowed values and meanings
// and the configuration bytes a download programs from them; set by name
// with the checks and the store of the dialog's OK (the project file is
// replaced atomically); and applied to one download only, in a scratch copy
// of the project's option file.
#pragma once
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "report/ExitStatus.h"
#include "report/Reporter.h"

namespace morvid::cli {

struct OptionsRequest {
  std::string chip;           // catalogue spelling
  std::string projectFolder;  // where Kv73ProjCfg.ini lives
  std::vector<std::string> assignments;  // NAME=VALUE; empty: only show
  std::string headerDir;      // set: also write the chip's header there
};

// Shows the options (after setting them when there are assignments).
Outcome RunOptions(const OptionsRequest& request, Reporter& out, nlohmann::json* data);

// A folder for one download with the project's options and the
// assignments: a new temporary folder holding a copy of the project's option
// file (or the template's) with the assignments set. Usage for a refused
// assignment. The caller removes the folder.
Outcome PrepareOptionFolder(const OptionsRequest& request, std::string* folder);

}  // namespace morvid::cli
