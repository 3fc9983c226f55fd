// Loads arbitrary text as an INI file, applies arbitrary writes to the model,
// saves it and loads the saved file again. Checked:
//   - a write is accepted exactly when its section, key and value read back
//     from a file holding only "[section]" and "key=value" (and contain no
//     CR or 0x1A, which text mode on Windows would change), and when the
//     entry exists or may be created;
//   - a refused write leaves the model as it was;
//   - the saved file loads into the model the writes built: every section
//     with keys, its keys in order and their values; sections without keys
//     are not saved.
// Input: the INI text, then writes (section, key, value, create) until the
// input ends; texts end at a NUL byte, as C strings do.
//
// The document goes through LoadText and SaveText, the code Load and Save run
// on a file's bytes, so no file is touched for most inputs. For one input in
// kFileEvery (chosen by the input's bytes, so a crash file reproduces) the
// text is also written to a file and Loaded, which must build the same model,
// and the result is Saved and Loaded again from that file, which must give the
// model the writes built as well.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fileutil/IniFile.h"
#include "scratch_dir.h"

namespace {

constexpr size_t kMaxTextBytes = 4096;
constexpr size_t kMaxNameBytes = 24;
constexpr int kMaxWrites = 16;
constexpr size_t kFileEvery = 16;

using Keys = std::vector<std::pair<std::string, std::string>>;
using Model = std::vector<std::pair<std::string, Keys>>;

void Check(bool property) {
  if (!property) std::abort();
}

bool WriteFile(const std::string& path, const std::string& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && ok;
}

bool UsesFiles(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  return std::hash<std::string_view>{}(bytes) % kFileEvery == 0;
}

Model ModelOf(C_CLIniFile& ini) {
  Model model;
  for (int s = 0; s < ini.GetSectionCount(); ++s) {
    const std::string name = ini.GetSectionName(s);
    const C_CLStringArray* keys = ini.GetKeys(name.c_str());
    Keys entries;
    for (int k = 0; k < keys->GetSize(); ++k) {
      entries.emplace_back(keys->GetAt(k), ini.GetString(name.c_str(), keys->GetAt(k), ""));
    }
    model.emplace_back(name, std::move(entries));
  }
  return model;
}

// ModelOf(ini) == model, without copying the document: run after every write.
bool Holds(C_CLIniFile& ini, const Model& model) {
  if (ini.GetSectionCount() != static_cast<int>(model.size())) return false;
  for (int s = 0; s < ini.GetSectionCount(); ++s) {
    const char* name = ini.GetSectionName(s);
    const Keys& entries = model[static_cast<size_t>(s)].second;
    if (model[static_cast<size_t>(s)].first != name) return false;
    const C_CLStringArray* keys = ini.GetKeys(name);
    if (keys->GetSize() != static_cast<int>(entries.size())) return false;
    for (int k = 0; k < keys->GetSize(); ++k) {
      const auto& [key, value] = entries[static_cast<size_t>(k)];
      if (key != keys->GetAt(k) || value != ini.GetString(name, keys->GetAt(k), "")) return false;
    }
  }
  return true;
}

Model WithKeysOnly(Model model) {
  std::erase_if(model, [](const auto& section) { return section.second.empty(); });
  return model;
}

// Does "[section]\nkey=value\n" load back as exactly that entry?
bool ReadsBack(const std::string& section, const std::string& key, const std::string& value) {
  C_CLIniFile probe;
  probe.LoadText("[" + section + "]\n" + key + "=" + value + "\n");
  return WithKeysOnly(ModelOf(probe)) == Model{{section, Keys{{key, value}}}};
}

bool PortableText(const std::string& text) { return text.find_first_of("\r\x1a") == std::string::npos; }

std::string CString(const std::string& bytes) { return std::string(bytes.c_str()); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const std::string text = input.ConsumeRandomLengthString(kMaxTextBytes);
  C_CLIniFile ini;
  ini.LoadText(text);
  Model expected = ModelOf(ini);

  std::optional<fuzz::ScratchFiles> files;
  std::string path;
  if (UsesFiles(data, size)) {
    static const fuzz::ScratchDir dir("inifile");
    files.emplace(dir);
    path = files->Path("doc.ini");
    Check(WriteFile(path, text));
    C_CLIniFile fromFile(path.c_str());
    Check(fromFile.Load());
    Check(Holds(fromFile, expected));
    ini.SetFileName(path.c_str());
  }

  for (int n = 0; n < kMaxWrites && input.remaining_bytes() > 0; ++n) {
    const std::string section = CString(input.ConsumeRandomLengthString(kMaxNameBytes));
    const std::string key = CString(input.ConsumeRandomLengthString(kMaxNameBytes));
    const std::string value = CString(input.ConsumeRandomLengthString(kMaxNameBytes));
    const bool create = input.ConsumeBool();

    auto sectionAt = expected.begin();
    while (sectionAt != expected.end() && sectionAt->first != section) ++sectionAt;
    Keys::iterator keyAt;
    bool exists = false;
    if (sectionAt != expected.end()) {
      keyAt = sectionAt->second.begin();
      while (keyAt != sectionAt->second.end() && keyAt->first != key) ++keyAt;
      exists = keyAt != sectionAt->second.end();
    }
    const bool writable = PortableText(section) && PortableText(key) && PortableText(value) &&
                          ReadsBack(section, key, value);
    const bool accepted = ini.WriteString(section.c_str(), key.c_str(), value.c_str(), create);
    Check(accepted == (writable && (exists || create)));
    if (!accepted) {
      Check(Holds(ini, expected));
      continue;
    }
    if (exists) {
      keyAt->second = value;
    } else if (sectionAt != expected.end()) {
      sectionAt->second.emplace_back(key, value);
    } else {
      expected.emplace_back(section, Keys{{key, value}});
    }
    Check(Holds(ini, expected));
  }

  C_CLIniFile again;
  again.LoadText(ini.SaveText());
  Check(Holds(again, WithKeysOnly(expected)));
  if (files) {
    Check(ini.Save());
    C_CLIniFile fromFile(path.c_str());
    Check(fromFile.Load());
    Check(Holds(fromFile, WithKeysOnly(expected)));
  }
  return 0;
}
