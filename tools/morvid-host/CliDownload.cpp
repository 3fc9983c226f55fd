// The download half of the command-line host: the project record, the
// program records and the progress display.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "CliHost.h"
#include "morvid/platform/system.h"

namespace morvid::host {
namespace {

constexpr uint32_t kEnumPrepare = 2;
constexpr uint32_t kEnumPrepared = 8051;
constexpr uint16_t kInitConnectAndErase = 0x0313;
constexpr uint16_t kInitProgramAndVerify = 0x0314;
constexpr char kHexExtension[] = ".hex";
// These are the values of progress.job that ShowProgress handles; any other value is ignored.
enum : uint32_t { kJobStart = 1, kJobEnd = 2, kJobSetPosition = 3 };

// The comparison is case-insensitive, so FIRMWARE.HEX matches as well.
bool EndsWithHex(const std::string& path) {
  const std::size_t n = sizeof kHexExtension - 1;
  if (path.size() < n) return false;
  for (std::size_t i = 0; i < n; ++i) {
    if (std::tolower(static_cast<unsigned char>(path[path.size() - n + i])) != kHexExtension[i]) return false;
  }
  return true;
}

template <std::size_t N>
void CopyText(char (&field)[N], const std::string& text) {
  // snprintf cuts the text to N-1 characters and always ends the field with a terminator.
  std::snprintf(field, N, "%s", text.c_str());
}

// Turns a failed result of the prepare call into a message; an unknown code is reported with its
// number.
std::string PrepareFailure(int32_t code) {
  switch (code) {
    case -1: return "the project configuration file cannot be created";
    case -2: return "the configuration template conf/zuvo.ini cannot be read";
    case 2: return "the project configuration file cannot be loaded";
    default: return "the driver refused the project (code " + std::to_string(code) + ")";
  }
}

}  // namespace

bool CliHost::Download(const std::string& hexPath, const std::string& chip, const std::string& projectFolder,
                       std::string* error) {
  namespace fs = std::filesystem;
  if (chip.empty()) {
    *error = "download needs --chip MODEL";
    return false;
  }
  if (!program_.Load(hexPath, error)) return false;
  std::error_code failure;
  fs::create_directories(projectFolder, failure);
  if (failure) {
    *error = "cannot create the project folder " + projectFolder + ": " + failure.message();
    return false;
  }
  // Appending an empty component leaves a trailing separator, so a file name can be joined below
  // by plain concatenation.
  projectFolder_ = (fs::path(projectFolder) / "").string();

  // The driver converts <output>.hex; another extension is copied there first.
  std::string output;
  if (EndsWithHex(hexPath)) {
    // A .hex file is used in place, so output is its path without the extension.
    output = hexPath.substr(0, hexPath.size() - (sizeof kHexExtension - 1));
  } else {
    output = projectFolder_ + fs::path(hexPath).stem().string();
    fs::copy_file(hexPath, output + kHexExtension, fs::copy_options::overwrite_existing, failure);
    if (failure) {
      *error = "cannot copy " + hexPath + " into the project folder: " + failure.message();
      return false;
    }
  }

  project_ = std::make_unique<MorvidProjectRecord>();
  // Zero-filling leaves every field not set below empty or zero.
  std::memset(project_.get(), 0, sizeof *project_);
  CopyText(project_->deviceName1, ".." + chip);  // two leading characters, as the debugger writes them
  CopyText(project_->selectedDevice, chip);
  CopyText(project_->optionString, "-S1 -B115200 -O1792");
  // The record keeps a pointer into projectFolder_, so that string must stay alive and unchanged
  // while the driver can read the record.
  project_->projectFolder = projectFolder_.c_str();
  CopyText(project_->outputPath, output);

  // The driver reports image problems through message boxes, so a change in the box count during
  // preparation means the image was not built.
  const uint32_t boxesBefore = errorBoxes_;
  const int32_t prepared = static_cast<int32_t>(api_.Enum351(project_.get(), kEnumPrepare));
  if (prepared != static_cast<int32_t>(kEnumPrepared)) {
    *error = PrepareFailure(prepared);
    return false;
  }
  if (errorBoxes_ != boxesBefore) {
    *error = "the flash image could not be built from " + hexPath;
    return false;
  }
  // This is set before Init so that progress callbacks during the two phases know whether to
  // redraw in place.
  progressOnTerminal_ = platform::IsTerminal(stdout);
  // The two Init phases run in this order, and a failure in the first skips the second.
  if (api_.Init(kInitConnectAndErase, nullptr) != 0) {
    *error = "connecting, checking or erasing the target failed";
    return false;
  }
  if (api_.Init(kInitProgramAndVerify, nullptr) != 0) {
    *error = "programming or verifying the flash failed";
    return false;
  }
  return true;
}

void CliHost::ShowProgress(const MorvidProgress& progress) {
  const char* caption = progress.caption != nullptr ? progress.caption : "";
  switch (progress.job) {
    case kJobStart:
      progressCaption_ = caption;
      if (progressOnTerminal_) std::printf("%s   0%%", caption);
      break;
    case kJobSetPosition:
      // On a terminal each position rewrites the line through a carriage return; elsewhere only
      // the last position is kept for the end line.
      if (progressOnTerminal_) std::printf("\r%s %3u%%", progressCaption_.c_str(), progress.position);
      lastPosition_ = progress.position;
      break;
    case kJobEnd:
      // An end with no start before it, or one after a start with an empty caption, prints
      // nothing.
      if (progressCaption_.empty()) break;
      if (progressOnTerminal_) {
        std::printf("\n");
      } else {
        std::printf("%s %u%%\n", progressCaption_.c_str(), lastPosition_);
      }
      progressCaption_.clear();
      lastPosition_ = 0;
      break;
    default:
      break;
  }
  // Flushing makes the carriage-return updates appear at once.
  std::fflush(stdout);
}

}  // namespace morvid::host
