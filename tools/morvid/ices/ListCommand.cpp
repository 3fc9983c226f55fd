/*
 * Runs `morvid list`. It takes the survey, and for each ICE prints a line with its serial, a
 * padded mode and a chip text, and adds a matching JSON entry. After that it reports the ICE disks
 * that cannot be opened for lack of permission, with the udev hint. The command fails with kNoIce
 * when the survey fails or finds no ICE it can open, and the message says whether denied disks
 * were seen.
 */
#include "ices/ListCommand.h"

#include <cstdio>

#include "ices/IcePermissions.h"
#include "ices/IceSurvey.h"

namespace morvid::cli {
namespace {

// For example, 5 gives "0x05"; the five characters and the terminator fit in the eight-byte
// buffer.
std::string Hex8(uint8_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02x", value);
  return text;
}

// "TK7325 (family 0x73, type 0x05)", or why there is no chip to name.
std::string ChipText(const IceDescription& ice) {
  // Without identity bytes, a boot-mode ICE gets a fixed text and every other ICE gets the problem
  // recorded by the survey.
  if (!ice.identified) return ice.mode == IceMode::kBoot ? "chip not readable in boot mode" : ice.problem;
  const std::string bytes = "(family " + Hex8(ice.family) + ", type " + Hex8(ice.type) + ")";
  std::string names;
  // Joins the names with " or ", giving e.g. "TK7320 or TK7310"; a single model stands alone.
  for (const std::string& chip : ice.chips) names += (names.empty() ? "" : " or ") + chip;
  return (names.empty() ? "unknown chip" : names) + " " + bytes;
}

nlohmann::json Entry(const IceDescription& ice) {
  // The family, type and chips keys appear only when the identity was read, and "problem" only
  // when it is not empty.
  nlohmann::json entry = {{"serial", ice.serial}, {"mode", IceModeName(ice.mode)}};
  if (ice.identified) {
    entry["family"] = ice.family;
    entry["type"] = ice.type;
    entry["chips"] = ice.chips;
  }
  if (!ice.problem.empty()) entry["problem"] = ice.problem;
  return entry;
}

}  // namespace

Outcome RunList(Reporter& out, nlohmann::json* data) {
  const IceSurvey survey = SurveyIces();
  if (!survey.ok) return Outcome::Fail(ExitStatus::kNoIce, survey.error);
  nlohmann::json ices = nlohmann::json::array();
  for (const IceDescription& ice : survey.ices) {
    char mode[8];
    // Pads the mode to six characters so that the chip texts line up: "boot" becomes "boot  ",
    // while "unknown" keeps all seven.
    std::snprintf(mode, sizeof mode, "%-6s", IceModeName(ice.mode));
    out.Line(ice.serial + "  " + mode + " " + ChipText(ice));
    ices.push_back(Entry(ice));
  }
  (*data)["ices"] = ices;

  nlohmann::json denied = nlohmann::json::array();
  // Runs after the survey's lines, so denied disks are listed below the ICEs that opened.
  for (const DeniedIce& ice : IcesWithoutPermission()) {
    out.Line(ice.serial + "  no permission to open " + ice.node + ": " + kUdevRuleHint);
    denied.push_back({{"serial", ice.serial}, {"node", ice.node}});
  }
  if (!denied.empty()) {
    (*data)["no_permission"] = denied;
    (*data)["hint"] = kUdevRuleHint;
  }
  // An empty survey fails even when the permission check listed disks, but its data and lines have
  // already been filled in.
  if (survey.ices.empty()) {
    return Outcome::Fail(ExitStatus::kNoIce, denied.empty() ? std::string("no ICE found")
                                                            : std::string("no ICE can be opened: ") + kUdevRuleHint);
  }
  return Outcome::Ok();
}

}  // namespace morvid::cli
