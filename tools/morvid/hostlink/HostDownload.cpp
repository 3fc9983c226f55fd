// The download half of the command-line host: the project record, the
// program records and the progress records.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "hostlink/CliHost.h"

namespace morvid::host {
namespace {

constexpr uint32_t kEnumPrepare = 2;
// The only answer from EnumUv351 code 2 that counts as success. Any other value becomes a message
// through PrepareFailure.
constexpr uint32_t kEnumPrepared = 8051;
constexpr uint16_t kInitConnectAndErase = 0x0313;
constexpr uint16_t kInitProgramAndVerify = 0x0314;
constexpr char kHexExtension[] = ".hex";
constexpr char kImageExtension[] = ".bin";
// Job codes of a progress record as ShowProgress dispatches them. A record with any other job is
// ignored.
enum : uint32_t { kJobStart = 1, kJobEnd = 2, kJobSetPosition = 3 };

// Writes the text into a fixed array, cut to N-1 characters and always terminated, so an overlong
// chip name or path stays inside the record field.
template <std::size_t N>
void CopyText(char (&field)[N], const std::string& text) {
  std::snprintf(field, N, "%s", text.c_str());
}

// Gives the known refusal codes their own messages. Any other code is reported with its number.
std::string PrepareFailure(int32_t code) {
  switch (code) {
    case -1: return "the project configuration file cannot be created";
    case -2: return "the configuration template conf/zuvo.ini cannot be read";
    case 2: return "the project configuration file cannot be loaded";
    default: return "the driver refused the project (code " + std::to_string(code) + ")";
  }
}

}  // namespace

bool CliHost::Prepare(const DownloadRequest& request, std::string* error) {
  namespace fs = std::filesystem;
  const std::string& hexPath = request.hexPath;
  const std::string& chip = request.chip;
  const std::string& projectFolder = request.projectFolder;
  if (chip.empty()) {
    *error = "download needs --chip MODEL";
    return false;
  }
  // The HEX file is parsed before the project folder is created or written, so an invalid file
  // changes nothing on disk.
  if (!program_.Load(hexPath, error)) return false;
  std::error_code failure;
  fs::create_directories(projectFolder, failure);
  if (failure) {
    *error = "cannot create the project folder " + projectFolder + ": " + failure.message();
    return false;
  }
  // Appending an empty component adds a trailing separator, so names can be joined by plain
  // concatenation. For example, folder "proj" and HEX file "a/app.hex" give output "proj/app",
  // copy "proj/app.hex" and image "proj/app.bin".
  projectFolder_ = (fs::path(projectFolder) / "").string();

  // The driver converts <output>.hex and writes <output>.bin beside it: the
  // file is copied into the project folder first, so that the image lands
  // there and downloads in other project folders never share it.
  const std::string output = projectFolder_ + fs::path(hexPath).stem().string();
  const fs::path copy = output + kHexExtension;
  // When the source already is the copy, nothing is copied. Errors left in `failure` by equivalent
  // or remove are overwritten by copy_file, which clears `failure` on success, so only a failed
  // copy is reported.
  if (!fs::equivalent(hexPath, copy, failure)) {
    // Removed first: MinGW's copy_file does not always replace a file.
    fs::remove(copy, failure);
    fs::copy_file(hexPath, copy, failure);
    if (failure) {
      *error = "cannot copy " + hexPath + " into the project folder: " + failure.message();
      return false;
    }
  }

  // A fresh, zeroed record is made for each Prepare. projectFolder points into projectFolder_, so
  // that string must not change while the driver holds the record.
  project_ = std::make_unique<MorvidProjectRecord>();
  std::memset(project_.get(), 0, sizeof *project_);
  CopyText(project_->deviceName1, ".." + chip);  // two leading characters, as the debugger writes them
  CopyText(project_->selectedDevice, chip);
  // The option number is the selected steps plus the code cache bit, written in decimal. The
  // default erase|program|verify is 0x700, so 0x704 is written as -O1796.
  CopyText(project_->optionString, "-S1 -B115200 -O" + std::to_string(request.steps | kOptionCacheCode));
  project_->projectFolder = projectFolder_.c_str();
  CopyText(project_->outputPath, output);

  // Set before the driver runs, so ImagePath names the expected image even when Prepare then
  // fails.
  imagePath_ = output + kImageExtension;
  // The driver can accept the project and still fail to build the image. A change in the error-box
  // count during the call is taken as that failure.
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
  return true;
}

// Each stage runs only after the one before it succeeded. A failed Prepare returns before any ICE
// command is sent.
bool CliHost::Download(const DownloadRequest& request, std::string* error) {
  if (!Prepare(request, error)) return false;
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

// A null caption is passed up as an empty string. Unknown job codes are dropped.
void CliHost::ShowProgress(const MorvidProgress& progress) {
  switch (progress.job) {
    case kJobStart:
      events_.ProgressStart(progress.caption != nullptr ? progress.caption : "");
      break;
    case kJobSetPosition:
      events_.ProgressPosition(progress.position);
      break;
    case kJobEnd:
      events_.ProgressEnd();
      break;
    default:
      break;
  }
}

}  // namespace morvid::host
