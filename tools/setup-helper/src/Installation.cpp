/*
 * Install refuses before touching anything unless TOOLS.INI exists and has the C51 section. It
 * then writes the payload files, then the registration, and the manifest last, and it stops at the
 * first read or write failure, leaving in place whatever it has already written. Uninstall works
 * only from a manifest it can parse: it removes files whose digest still matches, drops the
 * TOOLS.INI entry only when the DLL went, and lists everything left behind at the end.
 */
#include "setup/Installation.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "setup/FileDigest.h"
#include "setup/Manifest.h"
#include "setup/ToolsIni.h"

namespace fs = std::filesystem;

namespace setup {
namespace {

constexpr const char kToolsIni[] = "TOOLS.INI";
constexpr const char kSection[] = "C51";
constexpr const char kDriverEntryFile[] = "BIN\\Morvid.dll";
constexpr const char kDriverDescription[] = "Morvid TK ICE Driver";
constexpr const char kDriverPath[] = "C51/BIN/Morvid.dll";
constexpr const char kConfFolder[] = "UV4/conf";
constexpr const char kManifestPath[] = "Morvid/installed-files.txt";
// What the driver creates in the installation while it is used.
constexpr const char* kDriverCreated[] = {"UV4/log", "C51/INC/TKC7300"};

// A path relative to the IDE's folder as the user sees it.
std::string Shown(const std::string& relative) {
  // Used only for messages: the manifest and file operations keep '/' separators.
  std::string shown = relative;
  std::replace(shown.begin(), shown.end(), '/', '\\');
  return shown;
}

// Nullopt when the file cannot be opened or a read error occurs; an empty file gives an empty
// string.
std::optional<std::string> ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) return std::nullopt;
  return bytes;
}

// Success is checked after close, so a failed final flush also counts as failure.
bool WriteBytes(const fs::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  return static_cast<bool>(out);
}

struct PayloadFile {
  fs::path source;
  std::string target;  // relative to the IDE's folder
  bool configuration = false;
};

std::vector<PayloadFile> PayloadFiles(const fs::path& payload) {
  std::vector<PayloadFile> files{{payload / "Morvid.dll", kDriverPath, false}};
  std::vector<fs::path> conf;
  std::error_code error;
  for (fs::recursive_directory_iterator it(payload / "conf", error), end; !error && it != end; it.increment(error)) {
    if (it->is_regular_file()) conf.push_back(it->path());
  }
  std::sort(conf.begin(), conf.end());
  for (const fs::path& file : conf) {
    files.push_back({file, std::string(kConfFolder) + "/" + file.lexically_relative(payload / "conf").generic_string(), true});
  }
  return files;
}

// A missing or unparsable manifest counts as empty, so every existing configuration file that
// differs from the payload is then kept.
Manifest PreviousManifest(const fs::path& ide) {
  const auto text = ReadBytes(ide / kManifestPath);
  if (!text) return {};
  return ParseManifest(*text).value_or(Manifest{});
}

}  // namespace

SetupStatus Install(const fs::path& payload, const fs::path& ide, std::ostream& out) {
  const auto toolsIni = ReadBytes(ide / kToolsIni);
  if (!toolsIni) {
    out << ide.string() << " has no " << kToolsIni << ": it is not the IDE's installation folder. Nothing was installed.\n";
    return kSetupRefused;
  }
  // The edit is computed now but written only after all files, so a refusal changes nothing.
  const Registration registration = RegisterDriver(*toolsIni, kSection, kDriverEntryFile, kDriverDescription);
  if (registration.outcome == Registered::kNoSection) {
    out << (ide / kToolsIni).string() << " has no [" << kSection
        << "] section: the IDE's 8051 toolchain (C51) is not installed there. Nothing was installed.\n";
    return kSetupRefused;
  }
  const std::vector<PayloadFile> files = PayloadFiles(payload);
  const Manifest previous = PreviousManifest(ide);
  Manifest installed;
  std::vector<std::string> kept;
  for (const PayloadFile& file : files) {
    const auto bytes = ReadBytes(file.source);
    if (!bytes) {
      out << "cannot read " << file.source.string() << "\n";
      return kSetupFailed;
    }
    const std::string digest = DigestOfBytes(*bytes);
    installed[file.target] = digest;
    const fs::path target = ide / file.target;
    const std::string current = fs::exists(target) ? DigestOfFile(target) : std::string();
    // An identical file is neither written nor reported.
    if (current == digest) continue;
    // The DLL is always overwritten. A configuration file is overwritten only when the previous
    // manifest recorded exactly its current digest, and one that does not exist yet is always
    // written.
    if (!current.empty() && file.configuration) {
      const auto before = previous.find(file.target);
      if (before == previous.end() || before->second != current) {
        // Somebody else's version: it stays, and counts as changed for the
        // uninstaller (the recorded digest is the one this installer ships).
        kept.push_back(file.target);
        continue;
      }
    }
    // Written through a stream rather than copied: the MinGW runtime's
    // copy_file refuses to overwrite an existing file.
    std::error_code error;
    fs::create_directories(target.parent_path(), error);
    if (error || !WriteBytes(target, *bytes)) {
      out << "cannot write " << target.string() << (error ? ": " + error.message() : std::string()) << "\n";
      return kSetupFailed;
    }
    // Reports "installed" when no current digest was read and "updated" when a differing file was
    // replaced.
    out << (current.empty() ? "installed " : "updated ") << Shown(file.target) << "\n";
  }
  if (registration.outcome == Registered::kAdded) {
    if (!WriteBytes(ide / kToolsIni, registration.text)) {
      out << "cannot write " << (ide / kToolsIni).string() << "\n";
      return kSetupFailed;
    }
    out << "registered " << registration.key << "=" << kDriverEntryFile << " in [" << kSection << "] of " << kToolsIni << "\n";
  } else {
    out << "already registered as " << registration.key << " in [" << kSection << "] of " << kToolsIni << "\n";
  }
  std::error_code error;
  fs::create_directories((ide / kManifestPath).parent_path(), error);
  // The manifest is rebuilt from this run's payload alone, so entries from the previous one for
  // files no longer shipped are dropped.
  if (error || !WriteBytes(ide / kManifestPath, FormatManifest(installed))) {
    out << "cannot write " << (ide / kManifestPath).string() << "\n";
    return kSetupFailed;
  }
  for (const std::string& path : kept) out << "kept " << Shown(path) << ": changed since it was installed\n";
  return kSetupDone;
}

SetupStatus Uninstall(const fs::path& ide, std::ostream& out) {
  const auto manifestText = ReadBytes(ide / kManifestPath);
  const auto manifest = manifestText ? ParseManifest(*manifestText) : std::nullopt;
  if (!manifest) {
    out << "no record of an installation in " << (ide / kManifestPath).string() << ": nothing was removed.\n";
    return kSetupRefused;
  }
  std::vector<std::string> kept;
  bool driverRemoved = true;
  // The map iterates in path order, so removals are reported sorted.
  for (const auto& [path, digest] : *manifest) {
    const fs::path file = ide / path;
    // A file that is already gone is skipped and does not keep the TOOLS.INI entry.
    if (!fs::exists(file)) continue;
    std::error_code error;
    // An unreadable file gives an empty digest and so counts as changed.
    if (DigestOfFile(file) != digest) {
      kept.push_back(Shown(path) + " (changed since it was installed)");
      if (path == kDriverPath) driverRemoved = false;
      continue;
    }
    // A failed removal is reported and the file is listed as kept; a kept DLL also keeps its
    // TOOLS.INI entry.
    if (!fs::remove(file, error)) {
      out << "cannot remove " << file.string() << ": " << error.message() << "\n";
      kept.push_back(Shown(path) + " (could not be removed)");
      if (path == kDriverPath) driverRemoved = false;
      continue;
    }
    out << "removed " << Shown(path) << "\n";
  }
  // The TOOLS.INI entry goes with the DLL it names.
  if (driverRemoved) {
    // A missing TOOLS.INI or a missing entry is passed over without a message.
    if (const auto toolsIni = ReadBytes(ide / kToolsIni)) {
      const Unregistration removal = UnregisterDriver(*toolsIni, kSection, kDriverEntryFile);
      if (removal.removed) {
        if (!WriteBytes(ide / kToolsIni, removal.text)) {
          out << "cannot write " << (ide / kToolsIni).string() << "\n";
          return kSetupFailed;
        }
        out << "unregistered " << removal.key << " from [" << kSection << "] of " << kToolsIni << "\n";
      }
    }
  } else {
    kept.push_back(std::string(kToolsIni) + " entry " + kDriverEntryFile + " (its DLL stays)");
  }
  // Files somebody added to the configuration folder stay with it.
  std::error_code error;
  const fs::path conf = ide / kConfFolder;
  if (fs::is_directory(conf, error)) {
    std::vector<std::string> added;
    // Regular files not named in the manifest are listed; changed files that the manifest does
    // name were already listed above.
    for (fs::recursive_directory_iterator it(conf, error), end; !error && it != end; it.increment(error)) {
      const std::string relative = std::string(kConfFolder) + "/" + it->path().lexically_relative(conf).generic_string();
      if (it->is_regular_file() && manifest->count(relative) == 0) added.push_back(Shown(relative) + " (created after installation)");
    }
    std::sort(added.begin(), added.end());
    kept.insert(kept.end(), added.begin(), added.end());
    fs::remove(conf, error);  // only when empty
  }
  for (const char* created : kDriverCreated) {
    // What the driver created is listed as kept and left in place.
    if (fs::exists(ide / created, error)) kept.push_back(Shown(created) + " (written by the driver)");
  }
  // The manifest is removed even when things were kept, so a second uninstallation refuses.
  fs::remove(ide / kManifestPath, error);
  fs::remove((ide / kManifestPath).parent_path(), error);  // only when empty
  if (!kept.empty()) {
    out << "kept:\n";
    for (const std::string& item : kept) out << "  " << item << "\n";
  }
  // Kept files do not make the result a failure; only a failed TOOLS.INI write does.
  return kSetupDone;
}

}  // namespace setup
