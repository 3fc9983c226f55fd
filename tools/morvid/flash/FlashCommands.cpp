#include "flash/FlashCommands.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "system/CacheFolder.h"
#include "debug/DebugSession.h"
#include "debug/SessionSymbols.h"

namespace morvid::cli {
namespace {

constexpr char kVerifyMismatchText[] = "Flash Verify Failed";
constexpr char kNoIceTexts[][48] = {"does not response", "No devices found"};
constexpr char kErrorPrefix[] = "*** Error: ";
// An Intel HEX file with only its end record: nothing to program.
constexpr char kEmptyHex[] = ":00000001FF\n";
constexpr char kEraseImageName[] = "morvid-erase.hex";

nlohmann::json StepNames(uint32_t steps) {
  nlohmann::json names = nlohmann::json::array();
  if (steps & host::kStepErase) names.push_back("erase");
  if (steps & host::kStepProgram) names.push_back("program");
  if (steps & host::kStepVerify) names.push_back("verify");
  return names;
}

Outcome Download(host::CliHost& host, const host::DownloadRequest& request) {
  const std::size_t start = host.Transcript().size();
  std::string error;
  if (host.Download(request, &error)) return Outcome::Ok();
  return JudgeDownloadFailure(host.Transcript(), start, error);
}

}  // namespace

Outcome JudgeDownloadFailure(const std::string& transcript, std::size_t transcriptStart, const std::string& fallback) {
  const std::string text = transcript.substr(std::min(transcriptStart, transcript.size()));
  std::string firstError;
  for (std::size_t at = text.find(kErrorPrefix); at != std::string::npos && firstError.empty();
       at = text.find(kErrorPrefix, at + 1)) {
    const std::size_t from = at + sizeof kErrorPrefix - 1;
    firstError = text.substr(from, text.find('\n', from) - from);
  }
  if (text.find(kVerifyMismatchText) != std::string::npos) {
    return Outcome::Fail(ExitStatus::kVerifyMismatch, "verify mismatch: " + firstError);
  }
  for (const char* noIce : kNoIceTexts) {
    if (text.find(noIce) != std::string::npos) {
      return Outcome::Fail(ExitStatus::kNoIce, "no usable ICE: " + (firstError.empty() ? fallback : firstError));
    }
  }
  return Outcome::Fail(ExitStatus::kFailed, firstError.empty() ? fallback : fallback + ": " + firstError);
}

std::string DefaultProjectFolder(const std::string& chip) {
  return (std::filesystem::path(CacheFolder()) / chip).string();
}

Outcome RunFlashJob(host::CliHost& host, const FlashJob& job, nlohmann::json* data) {
  uint32_t steps = 0;
  if (job.erase) steps |= host::kStepErase;
  if (job.program) steps |= host::kStepProgram;
  if (job.verify) steps |= host::kStepVerify;
  (*data)["file"] = job.hexPath;
  (*data)["skipped"] = false;
  host::DownloadRequest request{job.hexPath, job.chip, job.projectFolder, steps};
  if (job.skipIdentical) {
    request.steps = host::kStepVerify;
    const Outcome identical = Download(host, request);
    if (identical.ok()) {
      (*data)["steps"] = StepNames(host::kStepVerify);
      (*data)["skipped"] = true;
      return identical;
    }
    // Only a mismatch means the image differs; anything else is a failure.
    if (identical.status != ExitStatus::kVerifyMismatch) return identical;
    request.steps = steps;
  }
  (*data)["steps"] = StepNames(steps);
  return Download(host, request);
}

Outcome RunErase(host::CliHost& host, const std::string& chip, const std::string& projectFolder, nlohmann::json* data) {
  namespace fs = std::filesystem;
  std::error_code failure;
  fs::create_directories(projectFolder, failure);
  const std::string image = (fs::path(projectFolder) / kEraseImageName).string();
  {
    std::ofstream file(image, std::ios::binary | std::ios::trunc);
    file << kEmptyHex;
    if (!file) return Outcome::Fail(ExitStatus::kFailed, "cannot write " + image);
  }
  (*data)["steps"] = StepNames(host::kStepErase);
  return Download(host, {image, chip, projectFolder, host::kStepErase});
}

Outcome RunFlashCommand(const std::string& name, const CommandArguments& a, const GlobalOptions& g,
                        host::CliHost& host,
                        DebugSession& session, Reporter& out, nlohmann::json* data) {
  const std::string folder = g.project.empty() ? DefaultProjectFolder(g.chip) : g.project;
  if (name == "erase") return RunErase(host, g.chip, folder, data);
  FlashJob job{a.file, g.chip, folder};
  if (name == "verify" || a.verifyOnly) {
    job.erase = job.program = false;
  } else {
    job.erase = !a.noErase;
    job.verify = !a.noVerify;
    job.skipIdentical = a.skipIdentical;
  }
  Outcome outcome = RunFlashJob(host, job, data);
  if (!outcome.ok()) return outcome;
  if (name == "download" && !a.verifyOnly) {
    std::string error;
    if (!RecordDownload(folder, a.file, &error)) return Outcome::Fail(ExitStatus::kFailed, error);
  }
  out.Line(std::string(data->value("skipped", false) ? "identical, not programmed: " : "done: ") + a.file);
  if (name == "download" && a.run) {
    if (Outcome started = session.Start(); !started.ok()) return started;
    if (Outcome reset = session.Reset(data); !reset.ok()) return reset;
    (*data)["running"] = true;
  }
  return outcome;
}


}  // namespace morvid::cli
