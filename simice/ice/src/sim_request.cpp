// MORVID_SIM text: parsing and the flash file.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <set>

#include "hexloader/HexData.h"
#include "simice/chip_model.h"
#include "simice/simice.h"

namespace simice {
namespace {

// These are the upper bounds handed to ParseBounded. ModelList scans chip codes kFirstChipCode
// through kLastChipCode.
constexpr std::uint32_t kMaxLatencyUs = 1000000;
constexpr std::uint32_t kMaxRunQuantum = 10000000;
constexpr std::uint32_t kMaxUnplugAfter = 4000000000u;
constexpr std::int32_t kFirstChipCode = 1;
constexpr std::int32_t kLastChipCode = 15;
constexpr std::uint32_t kMaxFirstId = 999999999;

// Strips only spaces and tabs; text that is all blanks gives an empty view.
std::string_view Trim(std::string_view text) {
  const std::size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string_view::npos) return {};
  const std::size_t end = text.find_last_not_of(" \t");
  return text.substr(begin, end - begin + 1);
}

std::string Fail(const std::string& what) { return std::string(kEnvironmentVariable) + ": " + what; }

// A decimal number in [low, high]; the error names the key and the range.
bool ParseBounded(std::string_view key, std::string_view value, std::uint32_t low, std::uint32_t high,
                  std::uint32_t* out, std::string* error) {
  std::uint32_t number = 0;
  // from_chars on an unsigned type rejects signs and reports numbers past 32 bits as out of range.
  // The end check rejects trailing text such as "10x". Example: count=0 fails because the lower
  // bound for count is 1.
  const auto [end, status] = std::from_chars(value.data(), value.data() + value.size(), number, 10);
  if (value.empty() || status != std::errc() || end != value.data() + value.size() || number < low ||
      number > high) {
    *error = Fail(std::string(key) + "=" + std::string(value) + ": expected a whole number from " +
                  std::to_string(low) + " to " + std::to_string(high));
    return false;
  }
  *out = number;
  return true;
}

// Names every chip code that ChipModelFor knows, separated by commas, for the unknown-chip error.
std::string ModelList() {
  std::string list;
  for (std::int32_t code = kFirstChipCode; code <= kLastChipCode; ++code) {
    SimChipModel model;
    if (!ChipModelFor(code, &model)) continue;
    if (!list.empty()) list += ", ";
    list += model.name;
  }
  return list;
}

// Each known key sets one field of the request. Values arrive already trimmed, and duplicate keys
// are caught before this is called.
bool ApplyOption(std::string_view key, std::string_view value, SimRequest* request, std::string* error) {
  if (key == "count") return ParseBounded(key, value, 1, kMaxIceCount, &request->count, error);
  if (key == "chip") {
    const std::int32_t code = ChipCodeOfName(std::string(value));
    // ChipCodeOfName answers 0 for a name it does not know. On success both the name and its code
    // are stored.
    if (code == 0) {
      *error = Fail("unknown chip \"" + std::string(value) + "\" (models: " + ModelList() + ")");
      return false;
    }
    request->chip = std::string(value);
    request->ice.chipCode = code;
    return true;
  }
  if (key == "boot") {
    std::uint32_t boot = 0;
    if (!ParseBounded(key, value, 0, 1, &boot, error)) return false;
    // boot accepts only 0 or 1.
    request->ice.bootMode = boot == 1;
    return true;
  }
  if (key == "flash") {
    if (value.empty()) {
      *error = Fail("flash= needs the path of an Intel HEX file");
      return false;
    }
    // Only the path is kept here; InstallFromText reads the file later through LoadFlashImage,
    // once the chip is known.
    request->flashPath = std::string(value);
    return true;
  }
  if (key == "latency_us") return ParseBounded(key, value, 0, kMaxLatencyUs, &request->ice.commandLatencyUs, error);
  if (key == "sector_latency_us") {
    return ParseBounded(key, value, 0, kMaxLatencyUs, &request->ice.sectorLatencyUs, error);
  }
  // quantum and unplug_after start at 1, so 0 is refused. id also starts at 1, and MakeIces takes
  // a firstId of 0 to mean the next free id.
  if (key == "quantum") return ParseBounded(key, value, 1, kMaxRunQuantum, &request->ice.runQuantum, error);
  if (key == "unplug_after") return ParseBounded(key, value, 1, kMaxUnplugAfter, &request->ice.unplugAfter, error);
  if (key == "id") return ParseBounded(key, value, 1, kMaxFirstId, &request->firstId, error);
  if (key == "store") {
    if (value.empty()) {
      *error = Fail("store= needs a folder");
      return false;
    }
    request->ice.storeDir = std::string(value);
    return true;
  }
  *error = Fail("unknown key \"" + std::string(key) +
                "\" (keys: count, chip, boot, flash, latency_us, sector_latency_us, quantum, id, store, unplug_after)");
  return false;
}

}  // namespace

// Empty or blank text, or "0", gives a disabled request marked ok, and "1" enables the defaults.
// Anything else is comma-separated key=value items, each trimmed. The default chip's code is set
// before any item is read. The first error stops parsing with ok false, and the request may
// already be partly filled.
SimRequestParse ParseSimRequest(std::string_view text) {
  SimRequestParse result;
  result.request.ice.chipCode = ChipCodeOfName(result.request.chip);
  const std::string_view whole = Trim(text);
  if (whole.empty() || whole == "0") {
    result.ok = true;
    return result;
  }
  result.request.enabled = true;
  if (whole == "1") {
    result.ok = true;
    return result;
  }
  std::set<std::string, std::less<>> seen;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = whole.find(',', start);
    // With no comma left, the item runs to the end. Example: "count=2, chip=X" gives "count=2" and
    // "chip=X". A trailing comma yields an empty item, which is an error.
    const std::string_view item = Trim(whole.substr(start, comma == std::string_view::npos ? whole.npos : comma - start));
    if (item.empty()) {
      result.error = Fail("empty item in \"" + std::string(whole) + "\"");
      return result;
    }
    // Splitting at the first '=' lets a value such as a store folder contain '=' itself.
    const std::size_t equals = item.find('=');
    if (equals == std::string_view::npos) {
      std::string text = "\"";
      text.append(item).append("\" is not key=value");
      result.error = Fail(text);
      return result;
    }
    const std::string_view key = Trim(item.substr(0, equals));
    const std::string_view value = Trim(item.substr(equals + 1));
    // A repeated key is refused even when it carries the same value. The key is recorded before
    // its value is checked.
    if (!seen.insert(std::string(key)).second) {
      result.error = Fail("key \"" + std::string(key) + "\" given twice");
      return result;
    }
    if (!ApplyOption(key, value, &result.request, &result.error)) return result;
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  result.ok = true;
  return result;
}

// The image is sized to the chip's flash and zero-filled, and each strict-HEX record is copied at
// its address, so later records overwrite earlier overlapping ones. The bound test avoids forming
// address + size. Example: an 0x4000-byte flash with 0x20 bytes at 0x3FF0 fails, since 0x20 >
// 0x10. On error the image may be partly written.
bool LoadFlashImage(const std::string& path, const SimChipModel& model, std::vector<std::uint8_t>* image,
                    std::string* error) {
  const hexloader::HexData data = hexloader::LoadHexFile(path, hexloader::HexMode::kStrict);
  if (data.outcome.result == hexloader::kHexOpenFailed) {
    *error = Fail("flash file \"" + path + "\" cannot be read");
    return false;
  }
  if (data.outcome.result != hexloader::kConvertOk) {
    *error = Fail("flash file \"" + path + "\": " + data.outcome.message);
    return false;
  }
  image->assign(model.flashSize, 0x00);
  for (const hexloader::HexBlock& record : data.records) {
    if (record.address > model.flashSize || record.bytes.size() > model.flashSize - record.address) {
      char where[16];
      // Prints at least four hex digits; a 32-bit address needs at most eight, so the buffer fits.
      std::snprintf(where, sizeof where, "0x%04X", static_cast<unsigned>(record.address));
      *error = Fail("flash file \"" + path + "\": data at " + where + " lies beyond the " +
                    std::to_string(model.flashSize) + "-byte flash of the " + model.name);
      return false;
    }
    std::copy(record.bytes.begin(), record.bytes.end(), image->begin() + record.address);
  }
  return true;
}

}  // namespace simice
