/*
 * Turns a chip name into its catalogue code and its Register Config member, then works on a
 * project's option file in one of three ways. It can show the file, or the template when the file
 * is absent. It can set NAME=VALUE assignments into the file, creating it from the template first,
 * and then write the chip's header. Or it can set the assignments into a copy in a fresh temporary
 * folder. ChipOf sets the chip type and SetConfig selects the file that OpenProjectOptions reads,
 * so ChipOf runs first and a file is loaded before options are opened.
 */
#include "chips/OptionsCommand.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "chipconfig/ChipCatalogue.h"
#include "chipconfig/ConfigEncoding.h"
#include "chipconfig/ConfigHeader.h"
#include "chipconfig/NamedOptions.h"
#include "chipconfig/OptionEdit.h"
#include "chipconfig/ProjectConfigFile.h"
#include "chipconfig/ProjectOptions.h"
#include "chipconfig/RegisterConfigMembers.h"
#include "morvid/platform/system.h"
#include "scriptparser/ConfigAccess.h"

namespace morvid::cli {
namespace {

namespace fs = std::filesystem;
constexpr char kHeaderExtension[] = ".h";

// A null member means the chip's option class has no Register Config member, and ChipOf refuses
// it.
struct ChipOptionsView {
  int32_t code = 0;
  const chipconfig::RegisterConfigMember* member = nullptr;
};

Outcome ChipOf(const std::string& chip, ChipOptionsView* view) {
  view->code = chipconfig::CodeOfModelName(chip.c_str());
  view->member = chipconfig::MemberOf(chipconfig::OptionClassOf(view->code));
  // SetChipType is reached only after the chip is known to have options.
  if (view->member == nullptr) return Outcome::Fail(ExitStatus::kUsage, chip + " has no chip options");
  chipconfig::SetChipType(view->code);
  return Outcome::Ok();
}

std::string ProjectFileOf(const std::string& folder) {
  return (fs::path(folder) / chipconfig::kProjectConfigFileName).string();
}

// Makes sure the option file exists (a copy of the template, as the first
// download makes it) and loads it.
Outcome LoadForChange(const std::string& file) {
  // A failure to create the folder is not reported here; it surfaces as the EnsureProjectConfig
  // failure below.
  std::error_code failure;
  fs::create_directories(fs::path(file).parent_path(), failure);
  if (chipconfig::EnsureProjectConfig(file.c_str()) != chipconfig::kProjectConfigReady) {
    return Outcome::Fail(ExitStatus::kFailed, "cannot create " + file + " from " + chipconfig::ConfigTemplatePath());
  }
  if (!SetConfig(file.c_str())) return Outcome::Fail(ExitStatus::kFailed, "cannot read " + file);
  return Outcome::Ok();
}

// Sets the assignments into the loaded option file as the dialog does from
// opening to OK; the file is replaced as a whole (written beside, renamed).
Outcome SetLoaded(const ChipOptionsView& view, const std::string& file, const std::vector<std::string>& texts) {
  // Every assignment is parsed before any is applied, so one malformed NAME=VALUE leaves the file
  // as it was.
  std::vector<chipconfig::OptionAssignment> assignments;
  for (const std::string& text : texts) {
    chipconfig::OptionAssignment assignment;
    std::string error;
    if (!chipconfig::ParseAssignment(text, &assignment, &error)) return Outcome::Fail(ExitStatus::kUsage, error);
    assignments.push_back(assignment);
  }
  chipconfig::ProjectOptions options;
  chipconfig::OpenProjectOptions(view.code, &options);
  // The forces applied on opening come before the assignments, so an assignment is checked against
  // the state the dialog would start from.
  chipconfig::ApplyOpeningForces(*view.member, options.model);
  std::string error;
  // A refused assignment returns a usage status before SaveProjectOptions, so nothing is written.
  if (!chipconfig::ApplyAssignments(*view.member, options.model, assignments, &error)) {
    return Outcome::Fail(ExitStatus::kUsage, error);
  }
  if (!chipconfig::SaveProjectOptions(options)) return Outcome::Fail(ExitStatus::kFailed, "cannot write " + file);
  return Outcome::Ok();
}

Outcome WriteHeader(const ChipOptionsView& view, const std::string& folder, nlohmann::json* data) {
  // The flag is read once, so the header's base name and its system table address use the same
  // value.
  const bool mtp16k = chipconfig::Mtp16kFlag();
  const fs::path path = fs::path(folder) / (std::string(chipconfig::HeaderBaseNameOf(view.code, mtp16k)) + kHeaderExtension);
  std::error_code failure;
  fs::create_directories(folder, failure);
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << chipconfig::HeaderText(chipconfig::SysTableAddressOf(view.code, mtp16k));
  file.close();
  // The stream is checked after close, so a failure while flushing also counts as a write failure.
  if (!file) return Outcome::Fail(ExitStatus::kFailed, "cannot write " + path.string());
  (*data)["header"] = path.string();
  return Outcome::Ok();
}

std::string AllowedText(const chipconfig::NamedOption& option) {
  // Without choices, the range is written as "lowest-highest", for example "0-255"; otherwise each
  // choice's value and meaning, joined by commas.
  if (option.choices.empty()) return std::to_string(option.lowest) + "-" + std::to_string(option.highest);
  std::string text;
  for (const chipconfig::OptionChoice& choice : option.choices) {
    text += (text.empty() ? "" : ", ") + std::to_string(choice.value) + " " + choice.meaning;
  }
  return text;
}

// When the dialog would not let the option change now: why.
std::string StateText(const chipconfig::NamedOption& option, const chipconfig::OptionModel& model) {
  // A forced option reports its fixed value before any enable rule is looked at.
  if (option.forced) return "fixed at " + std::to_string(*option.forced);
  // An option without choices is judged by its own rule. With choices, every choice's rules are
  // pooled, so the option counts as changeable when any single choice is enabled.
  std::vector<chipconfig::When> rules{option.enabled};
  if (!option.choices.empty()) {
    rules.clear();
    for (const chipconfig::OptionChoice& choice : option.choices) {
      rules.insert(rules.end(), choice.enabled.begin(), choice.enabled.end());
    }
  }
  bool anyEnabled = false;
  std::string conditions;
  for (chipconfig::When when : rules) {
    if (chipconfig::IsEnabled(when, model)) anyEnabled = true;
    // kAlways and kNever have no condition text to show, but they still count toward anyEnabled
    // above.
    if (when == chipconfig::When::kAlways || when == chipconfig::When::kNever) continue;
    const std::string condition = chipconfig::ConditionText(when);
    // A condition already in the text, found by substring search, is not added again.
    if (conditions.find(condition) == std::string::npos) conditions += (conditions.empty() ? "" : " or ") + condition;
  }
  // The results are "", "administrator", "locked" and "needs …". Show compares against the first
  // two literally to decide "settable".
  if (anyEnabled) return option.administrator ? "administrator" : "";
  return conditions.empty() ? "locked" : "needs " + conditions;
}

// The options of the loaded file as a download encodes them.
void Show(const ChipOptionsView& view, const std::string& source, Reporter& out, nlohmann::json* data) {
  chipconfig::ProjectOptions options;
  chipconfig::OpenProjectOptions(view.code, &options);
  chipconfig::UpdateVariantFlags(view.code, options.record);
  const chipconfig::OptionModel& model = options.model;
  out.Line(std::string(view.member->caption) + " of " + chipconfig::ModelOf(view.code).name + ": " + source);
  nlohmann::json list = nlohmann::json::array();
  for (const chipconfig::NamedOption& option : chipconfig::NamedOptionsOf(*view.member, view.code)) {
    // The value shown is the byte at the option's optionByte in the opened model.
    const uint8_t value = model.Byte(option.optionByte);
    const std::string state = StateText(option, model);
    char line[512];
    std::snprintf(line, sizeof line, "  %-14s %3u  %-34s [%s]%s", option.name.c_str(), value,
                  (option.choices.empty() ? option.meaning : chipconfig::ChoiceMeaning(option, value)).c_str(),
                  AllowedText(option).c_str(), state.empty() ? "" : ("  " + state).c_str());
    out.Line(line);
    nlohmann::json entry = {{"name", option.name},       {"value", value},
                            {"meaning", option.meaning}, {"settable", state.empty() || state == "administrator"},
                            {"administrator", option.administrator}};
    // "locked" holds the reason only when the option cannot be set now.
    if (!state.empty() && state != "administrator") entry["locked"] = state;
    if (option.forced) entry["forced"] = *option.forced;
    if (option.choices.empty()) {
      entry["range"] = {option.lowest, option.highest};
    } else {
      entry["value_meaning"] = chipconfig::ChoiceMeaning(option, value);
      nlohmann::json values = nlohmann::json::array();
      for (const chipconfig::OptionChoice& choice : option.choices) {
        values.push_back({{"value", choice.value}, {"meaning", choice.meaning}});
      }
      entry["values"] = values;
    }
    list.push_back(entry);
  }
  const uint32_t address = chipconfig::ConfigByteAddressOf(view.code, chipconfig::Mtp16kFlag());
  const auto& bytes = model.ConfigBytes();
  char line[96];
  // The first four configuration bytes are printed in order after the address taken with the
  // current 16k flag.
  std::snprintf(line, sizeof line, "configuration bytes at 0x%04x: %02x %02x %02x %02x", address, bytes[0], bytes[1],
                bytes[2], bytes[3]);
  out.Line(line);
  (*data)["chip"] = chipconfig::ModelOf(view.code).name;
  (*data)["dialog"] = view.member->caption;
  (*data)["options"] = list;
  (*data)["config_address"] = address;
  (*data)["config_bytes"] = nlohmann::json(std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

}  // namespace

Outcome RunOptions(const OptionsRequest& request, Reporter& out, nlohmann::json* data) {
  ChipOptionsView view;
  if (Outcome chip = ChipOf(request.chip, &view); !chip.ok()) return chip;
  const std::string file = ProjectFileOf(request.projectFolder);
  (*data)["project_file"] = file;
  // Setting comes first; the show below then re-reads the saved file, so the output reflects the
  // new values.
  if (!request.assignments.empty()) {
    if (Outcome loaded = LoadForChange(file); !loaded.ok()) return loaded;
    if (Outcome set = SetLoaded(view, file, request.assignments); !set.ok()) return set;
    if (!request.headerDir.empty()) {
      if (Outcome header = WriteHeader(view, request.headerDir, data); !header.ok()) return header;
    }
  } else if (!request.headerDir.empty()) {
    // A header directory without assignments is a usage error, because a header is written only
    // after a successful set.
    return Outcome::Fail(ExitStatus::kUsage, "--header-dir goes with options set");
  }
  // Without a project file, a download starts from the template: show that.
  const bool fromTemplate = !fs::exists(file);
  const std::string source = fromTemplate ? chipconfig::ConfigTemplatePath() : file;
  // SetConfig is called again here so that Show opens the just-saved file, or the template, rather
  // than whatever was loaded before.
  if (!SetConfig(source.c_str())) return Outcome::Fail(ExitStatus::kFailed, "cannot read " + source);
  (*data)["from_template"] = fromTemplate;
  Show(view, fromTemplate ? file + " (not yet made; the template's options)" : file, out, data);
  return Outcome::Ok();
}

Outcome PrepareOptionFolder(const OptionsRequest& request, std::string* folder) {
  ChipOptionsView view;
  if (Outcome chip = ChipOf(request.chip, &view); !chip.ok()) return chip;
  std::error_code failure;
  // The folder name joins the thread id and the steady clock's tick count, so calls on different
  // threads or at different times get different folders.
  const fs::path scratch = fs::temp_directory_path(failure) /
                           ("morvid-options-" + std::to_string(platform::CurrentThreadId()) + "-" +
                            std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
  fs::create_directories(scratch, failure);
  if (failure) return Outcome::Fail(ExitStatus::kFailed, "cannot create " + scratch.string() + ": " + failure.message());
  *folder = scratch.string();
  const std::string project = ProjectFileOf(request.projectFolder);
  const std::string copy = ProjectFileOf(*folder);
  // The project file is copied only when it exists; otherwise LoadForChange below makes the copy
  // from the template.
  if (fs::exists(project, failure)) fs::copy_file(project, copy, failure);
  if (failure) return Outcome::Fail(ExitStatus::kFailed, "cannot copy " + project + ": " + failure.message());
  if (Outcome loaded = LoadForChange(copy); !loaded.ok()) return loaded;
  // With no assignments, the copy is left as loaded, with no options changed.
  return SetLoaded(view, copy, request.assignments);
}

}  // namespace morvid::cli
