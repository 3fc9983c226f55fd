/*
 * Runs the flash commands as driver downloads with selected steps. RunFlashCommand picks the
 * project folder (a scratch folder when per-download options are given), builds a FlashJob and
 * hands it to RunFlashJob, which maps the job's flags to step bits. A failed download is judged
 * from the host transcript written since it began. A failed driver verify is settled by reading
 * the flash back against the image the driver last built, which LoadExpectedFlash reads from
 * host.ImagePath(), so Prepare or Download must come first. With skipIdentical, a read-back runs
 * before programming and can skip it.
 */
#include "flash/FlashCommands.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "chips/OptionsCommand.h"
#include "system/CacheFolder.h"
#include "debug/DebugSession.h"
#include "debug/SessionSymbols.h"

namespace morvid::cli {
namespace {

// Searched for only in the transcript written since the download started.
constexpr char kVerifyFailedText[] = "Flash Verify Failed";
// Each entry is matched as a substring, and any one found marks the failure as a missing ICE.
constexpr char kNoIceTexts[][48] = {"does not response", "No devices found"};
// The text after the first such prefix names the failure.
constexpr char kErrorPrefix[] = "*** Error: ";
// An Intel HEX file with only its end record: nothing to program.
constexpr char kEmptyHex[] = ":00000001FF\n";
// Written in the project folder, replacing any earlier copy at each erase.
constexpr char kEraseImageName[] = "morvid-erase.hex";

// A scratch project folder, removed with its flash image when done.
struct OptionFolder {
  // Empty until PrepareOptionFolder fills it; an empty path removes nothing.
  std::string path;
  OptionFolder() = default;
  OptionFolder(const OptionFolder&) = delete;
  OptionFolder& operator=(const OptionFolder&) = delete;
  ~OptionFolder() {
    // Removal errors go into this error_code, so a failed removal never throws from the
    // destructor.
    std::error_code failure;
    if (!path.empty()) std::filesystem::remove_all(path, failure);
  }
};

// Names always come in the order erase, program, verify; a zero mask gives an empty array.
nlohmann::json StepNames(uint32_t steps) {
  nlohmann::json names = nlohmann::json::array();
  if (steps & host::kStepErase) names.push_back("erase");
  if (steps & host::kStepProgram) names.push_back("program");
  if (steps & host::kStepVerify) names.push_back("verify");
  return names;
}

// The download through the driver; `verifyFailed` tells whether its
// verify step printed a failure.
Outcome Download(host::CliHost& host, const host::DownloadRequest& request, bool* verifyFailed) {
  // Taken before the download, so only this download's output is judged.
  const std::size_t start = host.Transcript().size();
  std::string error;
  *verifyFailed = false;
  if (host.Download(request, &error)) return Outcome::Ok();
  *verifyFailed = host.Transcript().find(kVerifyFailedText, start) != std::string::npos;
  return JudgeDownloadFailure(host.Transcript(), start, error);
}

// The flash a download of the project leaves, from the image the driver
// built at its last preparation.
Outcome Expect(host::CliHost& host, ExpectedFlash* expected) {
  std::string error;
  if (!LoadExpectedFlash(host.Program(), host.ImagePath(), expected, &error)) {
    return Outcome::Fail(ExitStatus::kFailed, error);
  }
  return Outcome::Ok();
}

// The read-back of what a download of `request` would program, without a
// download: the project is prepared (no ICE involved), then read back.
Outcome VerifyWithoutDownload(host::CliHost& host, const host::DownloadRequest& request, const FlashJob& job,
                              Reporter& out, nlohmann::json* data) {
  std::string error;
  // Prepare builds the image without the ICE; Expect then loads that image, so this order is
  // needed.
  if (!host.Prepare(request, &error)) return Outcome::Fail(ExitStatus::kFailed, error);
  ExpectedFlash expected;
  if (Outcome loaded = Expect(host, &expected); !loaded.ok()) return loaded;
  return ReadBackVerify(host, expected, job.serial, out, data);
}

// The driver's verify step failed: its checksum differed, or the ICE did not
// answer it. The read-back decides; a protected project, which cannot be
// read back, is judged by whether the ICE is still there.
Outcome SettleVerifyFailure(host::CliHost& host, const FlashJob& job, const Outcome& failure, Reporter& out,
                            nlohmann::json* data) {
  ExpectedFlash expected;
  // If the image cannot be loaded, the driver's original failure is returned unchanged.
  if (Outcome loaded = Expect(host, &expected); !loaded.ok()) return failure;
  if (expected.Protected()) {
    // A protected image cannot be read back, so the ICE is probed with Initialise and then
    // Shutdown. If it is present, the checksum really differed.
    const bool present = host.Initialise();
    host.Shutdown();
    if (!present) return Outcome::Fail(ExitStatus::kNoIce, "no usable ICE: " + failure.error);
    return Outcome::Fail(ExitStatus::kVerifyMismatch, "verify mismatch: " + failure.error);
  }
  Outcome settled = ReadBackVerify(host, expected, job.serial, out, data);
  if (settled.ok()) {
    // All bytes matching is still a failure, since the driver reported one; its text is kept with
    // the note.
    return Outcome::Fail(ExitStatus::kFailed, failure.error + " (although every byte read back matches)");
  }
  // A failed read-back's own outcome, such as a mismatch or a missing ICE, replaces the driver's.
  return settled;
}

}  // namespace

Outcome JudgeDownloadFailure(const std::string& transcript, std::size_t transcriptStart, const std::string& fallback) {
  // A start past the end is clamped, giving an empty text and so the fallback.
  const std::string text = transcript.substr(std::min(transcriptStart, transcript.size()));
  std::string firstError;
  for (std::size_t at = text.find(kErrorPrefix); at != std::string::npos && firstError.empty();
       at = text.find(kErrorPrefix, at + 1)) {
    const std::size_t from = at + sizeof kErrorPrefix - 1;
    // The error runs to the next newline, or to the end when there is none. "*** Error: Chip
    // locked\n" gives "Chip locked", and the loop stops after this first match.
    firstError = text.substr(from, text.find('\n', from) - from);
  }
  // A no-ICE text anywhere wins over the error line and gives kNoIce.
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

Outcome RunFlashJob(host::CliHost& host, const FlashJob& job, Reporter& out, nlohmann::json* data) {
  uint32_t steps = 0;
  if (job.erase) steps |= host::kStepErase;
  if (job.program) steps |= host::kStepProgram;
  if (job.verify) steps |= host::kStepVerify;
  (*data)["file"] = job.hexPath;
  (*data)["skipped"] = false;
  const host::DownloadRequest request{job.hexPath, job.chip, job.projectFolder, steps};
  // With neither erase nor program, only a prepared image is read back; the driver's verify step
  // is not run.
  if (!job.erase && !job.program) {
    (*data)["steps"] = StepNames(host::kStepVerify);
    return VerifyWithoutDownload(host, request, job, out, data);
  }
  // The pre-check writes into its own object "before", so its fields reach data only as copied
  // below.
  if (job.skipIdentical) {
    nlohmann::json before = nlohmann::json::object();
    const Outcome identical = VerifyWithoutDownload(host, request, job, out, &before);
    (*data)["before"] = before;
    if (identical.ok()) {
      (*data)["steps"] = StepNames(host::kStepVerify);
      (*data)["skipped"] = true;
      (*data)["verify"] = before.value("verify", std::string());
      (*data)["verified_bytes"] = before.value("verified_bytes", 0);
      return identical;
    }
    // A flash that differs, or one that cannot be read back, is programmed;
    // an ICE that is missing or failed ends the job.
    if (identical.status != ExitStatus::kVerifyMismatch && identical.status != ExitStatus::kUnverifiable) {
      return identical;
    }
    out.Line(identical.error + ": programming");
  }
  (*data)["steps"] = StepNames(steps);
  bool verifyFailed = false;
  const Outcome downloaded = Download(host, request, &verifyFailed);
  // Checked before the outcome, because a failed verify may be a real mismatch or an ICE that did
  // not answer.
  if (verifyFailed) return SettleVerifyFailure(host, job, downloaded, out, data);
  // A failed download, or one without verify, ends here without a read-back.
  if (!downloaded.ok() || !job.verify) return downloaded;
  ExpectedFlash expected;
  if (Outcome loaded = Expect(host, &expected); !loaded.ok()) return loaded;
  // A protected project cannot be read back, so the driver's checksum stands and "verify" records
  // "checksum".
  if (expected.Protected()) {
    out.Line("no read-back: the project protects the chip's code; the ICE's checksum verify stands");
    (*data)["verify"] = "checksum";
    return downloaded;
  }
  return ReadBackVerify(host, expected, job.serial, out, data);
}

Outcome RunErase(host::CliHost& host, const std::string& chip, const std::string& projectFolder, nlohmann::json* data) {
  namespace fs = std::filesystem;
  std::error_code failure;
  // Errors are ignored here; an unusable folder shows up as the failed write below.
  fs::create_directories(projectFolder, failure);
  const std::string image = (fs::path(projectFolder) / kEraseImageName).string();
  {
    std::ofstream file(image, std::ios::binary | std::ios::trunc);
    file << kEmptyHex;
    if (!file) return Outcome::Fail(ExitStatus::kFailed, "cannot write " + image);
  }
  (*data)["steps"] = StepNames(host::kStepErase);
  bool verifyFailed = false;
  // Only the erase step runs, so verifyFailed is never read.
  return Download(host, {image, chip, projectFolder, host::kStepErase}, &verifyFailed);
}

Outcome RunFlashCommand(const std::string& name, const CommandArguments& a, const GlobalOptions& g,
                        host::CliHost& host,
                        DebugSession& session, Reporter& out, nlohmann::json* data) {
  std::string folder = g.project.empty() ? DefaultProjectFolder(g.chip) : g.project;
  // Erase ignores the file and any option assignments.
  if (name == "erase") return RunErase(host, g.chip, folder, data);
  // Options for this download only: it runs in a scratch folder holding the
  // project's option file with them set.
  OptionFolder scratch;
  if (!a.assignments.empty()) {
    // The scratch path is removed by OptionFolder's destructor when this function returns, after
    // every use of folder below.
    if (Outcome prepared = PrepareOptionFolder({g.chip, folder, a.assignments, ""}, &scratch.path); !prepared.ok()) {
      return prepared;
    }
    folder = scratch.path;
  }
  FlashJob job{.hexPath = a.file, .chip = g.chip, .projectFolder = folder, .serial = g.serial};
  // Verify-only skips both erase and program, and the other download flags are ignored.
  if (name == "verify" || a.verifyOnly) {
    job.erase = job.program = false;
  } else {
    // Program stays true for download; only erase and verify follow the flags.
    job.erase = !a.noErase;
    job.verify = !a.noVerify;
    job.skipIdentical = a.skipIdentical;
  }
  Outcome outcome = RunFlashJob(host, job, out, data);
  if (!outcome.ok()) return outcome;
  if (name == "download" && !a.verifyOnly) {
    std::string error;
    // Recorded only after a successful, real download.
    if (!RecordDownload(folder, a.file, &error)) return Outcome::Fail(ExitStatus::kFailed, error);
  }
  // "skipped" was set by RunFlashJob on every path, so it tells an identical flash from a
  // programmed one.
  out.Line(std::string(data->value("skipped", false) ? "identical, not programmed: " : "done: ") + a.file);
  if (name == "download" && a.run) {
    // The target is started and then reset. A failure of either is returned even though the flash
    // was written.
    if (Outcome started = session.Start(); !started.ok()) return started;
    if (Outcome reset = session.Reset(data); !reset.ok()) return reset;
    (*data)["running"] = true;
  }
  // On success the flash job's outcome is returned, and "running" shows a start was made.
  return outcome;
}


}  // namespace morvid::cli
