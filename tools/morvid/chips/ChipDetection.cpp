/*
 * Names the target chip from an ICE's identity bytes. DetectChip surveys the ICEs and picks one by
 * serial, JudgeDetection turns that ICE's state into an Outcome, and ModelsReporting finds the
 * catalogue models whose bytes match. Every path through JudgeDetection writes "detected" into
 * data, and *model is set only when exactly one model matches.
 */
#include "chips/ChipDetection.h"

#include <cctype>
#include <cstdio>

#include "chipcatalogue/ChipTable.h"

namespace morvid::cli {
namespace {

constexpr char kAutoChip[] = "auto";

std::string Hex8(uint8_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02x", value);
  return text;
}

std::string Joined(const std::vector<std::string>& names, const std::string& separator) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : separator) + name;
  return text;
}

}  // namespace

bool IsAutoChip(const std::string& chip) {
  // sizeof counts the terminator, hence the - 1; "AUTO" and "Auto" match, while "autox" fails on
  // length.
  if (chip.size() != sizeof kAutoChip - 1) return false;
  for (std::size_t i = 0; i < chip.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(chip[i])) != kAutoChip[i]) return false;
  }
  return true;
}

std::vector<std::string> ModelsReporting(uint8_t family, uint8_t type) {
  std::vector<std::string> models;
  // Codes run from just after kChipUnknown up to kChipCodeCount - 1, so the unknown entry is never
  // offered and matches come in code order.
  for (int32_t code = chipconfig::kChipUnknown + 1; code < chipconfig::kChipCodeCount; ++code) {
    const chipconfig::ChipModel& model = chipconfig::ModelOf(code);
    if (model.identity.family == family && model.identity.type == type) models.push_back(model.name);
  }
  return models;
}

Outcome JudgeDetection(const IceDescription& ice, std::string* model, nlohmann::json* data) {
  nlohmann::json detected = {{"serial", ice.serial}, {"mode", IceModeName(ice.mode)}};
  const std::string where = "the ICE " + ice.serial;
  // Boot mode is tested before identity, so a boot-mode ICE always gets the usage failure.
  if (ice.mode == IceMode::kBoot) {
    (*data)["detected"] = detected;
    return Outcome::Fail(ExitStatus::kUsage,
                         where + " runs its boot loader, which cannot read the target chip: name the chip with "
                                 "--chip MODEL for its first download, which installs the debug firmware");
  }
  if (!ice.identified) {
    (*data)["detected"] = detected;
    return Outcome::Fail(ExitStatus::kNoIce, where + ": the target chip cannot be identified (" +
                                                 (ice.problem.empty() ? std::string("no answer") : ice.problem) +
                                                 "); name it with --chip MODEL");
  }
  detected["family"] = ice.family;
  detected["type"] = ice.type;
  // Hex8 gives two lower-case digits, e.g. 7 becomes "0x07".
  const std::string bytes = "family " + Hex8(ice.family) + ", type " + Hex8(ice.type);
  const std::vector<std::string> models = ModelsReporting(ice.family, ice.type);
  if (models.empty()) {
    (*data)["detected"] = detected;
    return Outcome::Fail(ExitStatus::kFailed, where + ": the target reports " + bytes +
                                                  ", which no supported chip reports (morvid chips lists them)");
  }
  if (models.size() > 1) {
    detected["candidates"] = models;
    (*data)["detected"] = detected;
    // For two models A and B this reads "A and B share; name the chip with --chip A or --chip B".
    return Outcome::Fail(ExitStatus::kUsage, where + ": the target reports " + bytes + ", which " +
                                                 Joined(models, " and ") +
                                                 " share; name the chip with --chip " + Joined(models, " or --chip "));
  }
  detected["chip"] = models.front();
  (*data)["detected"] = detected;
  *model = models.front();
  return Outcome::Ok();
}

Outcome DetectChip(const std::string& serial, std::string* model, nlohmann::json* data) {
  const IceSurvey survey = SurveyIces();
  if (!survey.ok) return Outcome::Fail(ExitStatus::kNoIce, survey.error);
  if (survey.ices.empty()) return Outcome::Fail(ExitStatus::kNoIce, "no ICE found to detect the chip on");
  // An empty serial takes the first ICE in survey order.
  if (serial.empty()) return JudgeDetection(survey.ices.front(), model, data);
  for (const IceDescription& ice : survey.ices) {
    // The serial must match exactly; no ICE matching gives the failure below.
    if (ice.serial == serial) return JudgeDetection(ice, model, data);
  }
  return Outcome::Fail(ExitStatus::kNoIce, "no ICE with serial number " + serial + " to detect the chip on");
}

}  // namespace morvid::cli
