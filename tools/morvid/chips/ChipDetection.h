// `--chip auto`: the chip named from the identity bytes the target reports
// through an ICE running its debug firmware, read with the same queries as
// `morvid list` (nothing on the ICE changes).
//
// Only the two identity bytes decide. Where several models report the same
// bytes (TK7320/TK7310, TK7326/TK7356, TK9121/TK9131, TK9120/TK9130) the
// user names the chip: the register the driver would consult for TK91xx
// models is one a download writes, so it tells which options were last
// programmed, not which silicon is fitted. Bytes no model of the catalogue
// reports are refused rather than taken as the driver's catch-all model.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ices/IceSurvey.h"
#include "report/ExitStatus.h"

namespace morvid::cli {

// The value of --chip that asks for detection (case ignored).
bool IsAutoChip(const std::string& chip);

// The catalogue's models whose identity is exactly these bytes, in
// catalogue order; empty when no model reports them.
std::vector<std::string> ModelsReporting(uint8_t family, uint8_t type);

// The verdict on one surveyed ICE: Ok with the model in *model, or why the
// chip cannot be named (boot mode, unreadable identity, unknown bytes, or
// several candidates, then a usage failure naming them). `data` receives
// "detected" (serial, family, type, and the chip or the candidates).
Outcome JudgeDetection(const IceDescription& ice, std::string* model, nlohmann::json* data);

// Surveys the ICEs and judges the one a command would use: the one with
// `serial`, or the first found when `serial` is empty.
Outcome DetectChip(const std::string& serial, std::string* model, nlohmann::json* data);

}  // namespace morvid::cli
