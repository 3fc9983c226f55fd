// morvid-host: a command-line debugger host for the Morvid driver. It loads
// the driver library as the IDE does, registers itself, and runs the actions
// given on the command line in order.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "CliHost.h"
#include "DriverApi.h"
#include "morvid/platform/system.h"

namespace {

using morvid::host::CliHost;
using morvid::host::DriverApi;

constexpr char kUsage[] =
    "usage: morvid-host [--library PATH] [--sim OPTIONS] [--chip MODEL] [--project DIR] ACTION...\n"
    "  --library PATH   the driver library (default: the one built with this host)\n"
    "  --sim OPTIONS    use the simulated ICE (sets MORVID_SIM, e.g. chip=TK7325,store=DIR)\n"
    "  --chip MODEL     select the target chip, e.g. TK7325\n"
    "  --project DIR    project folder of a download (chip options, Kv73ProjCfg.ini);\n"
    "                   default: $XDG_CACHE_HOME/morvid/MODEL or ~/.cache/morvid/MODEL\n"
    "actions, run in order:\n"
    "  download FILE              program an Intel HEX file into the flash and verify it\n"
    "  info                       feature flags and whether an ICE is open\n"
    "  break ADDR[:HITS[:CMD]]    execution breakpoint in code space (hit count, command line)\n"
    "  go                         run until a breakpoint stops the target\n"
    "  until ADDR                 run to a code address\n"
    "  step [N]                   execute N instructions (default 1)\n"
    "  pc                         print the program counter\n"
    "  regs                       print the register pane\n"
    "  dump SPACE:ADDR:LEN        hex dump; SPACE is code, data, idata, xdata or pdata\n"
    "  write SPACE:ADDR:HEXBYTES  write bytes, e.g. xdata:0x10:0102ff\n";

// Base 0 accepts 0x1F, 017 as octal, and 31. Trailing characters are rejected, as is any value
// above 32 bits; "-1" becomes the largest value in strtoull and so fails that check.
bool ParseNumber(const std::string& text, uint32_t* value) {
  if (text.empty()) return false;
  char* end = nullptr;
  const unsigned long long parsed = std::strtoull(text.c_str(), &end, 0);
  if (end == nullptr || *end != '\0' || parsed > 0xFFFFFFFFull) return false;
  *value = static_cast<uint32_t>(parsed);
  return true;
}

// Returns at most maxParts parts, and the last part keeps any further separators: "0x100:2:echo
// a:b" with 3 gives "0x100", "2" and "echo a:b". There is always at least one part, which may be
// empty.
std::vector<std::string> Split(const std::string& text, char separator, size_t maxParts) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (parts.size() + 1 < maxParts) {
    const size_t at = text.find(separator, start);
    if (at == std::string::npos) break;
    parts.push_back(text.substr(start, at - start));
    start = at + 1;
  }
  parts.push_back(text.substr(start));
  return parts;
}

// Reads two hex digits per byte, so "0102ff" gives 01 02 ff. An empty or odd-length text fails,
// and bytes parsed before a bad pair stay in *bytes.
bool ParseHexBytes(const std::string& text, std::vector<uint8_t>* bytes) {
  if (text.empty() || text.size() % 2 != 0) return false;
  for (size_t i = 0; i < text.size(); i += 2) {
    uint32_t value = 0;
    if (!ParseNumber("0x" + text.substr(i, 2), &value)) return false;
    bytes->push_back(static_cast<uint8_t>(value));
  }
  return true;
}

// Prints sixteen bytes per row, each row labelled with the space name and the address of its first
// byte.
void PrintDump(uint8_t space, uint32_t address, const std::vector<uint8_t>& bytes) {
  for (size_t row = 0; row < bytes.size(); row += 16) {
    std::printf("%s:%04x ", morvid::host::SpaceName(space), static_cast<unsigned>(address + row));
    for (size_t i = row; i < row + 16 && i < bytes.size(); ++i) std::printf(" %02x", bytes[i]);
    std::printf("\n");
  }
}

// Every failure exits with status 2 after writing one line to stderr.
int Fail(const std::string& text) {
  std::fprintf(stderr, "morvid-host: %s\n", text.c_str());
  return 2;
}

struct Action {
  std::string name;
  std::string argument;
};

struct Settings {
  std::string chip;
  std::string projectFolder;
};

// Falls back from XDG_CACHE_HOME to HOME/.cache and then to /tmp, ignoring empty variables, and
// gives each chip its own folder under morvid.
std::string DefaultProjectFolder(const std::string& chip) {
  const char* cache = morvid::platform::GetEnv("XDG_CACHE_HOME");
  std::string base;
  if (cache != nullptr && cache[0] != '\0') {
    base = cache;
  } else if (const char* home = morvid::platform::GetEnv("HOME"); home != nullptr && home[0] != '\0') {
    base = std::string(home) + "/.cache";
  } else {
    base = "/tmp";
  }
  return base + "/morvid/" + chip;
}

// Runs the actions in order and stops at the first failure. Downloads must come first, because the
// host is initialised lazily at the first other action and no download is accepted after that.
// info works without an ICE; every other debugging action fails if Initialise found none.
int Run(CliHost& host, const Settings& settings, const std::vector<Action>& actions) {
  bool initialised = false;
  bool iceOpen = false;
  for (const Action& action : actions) {
    // This is checked before each action and once more at the end, so a driver that ends debugging
    // turns the run into a failure.
    if (host.Ended()) return Fail("the driver ended debugging");
    if (action.name == "download") {
      if (initialised) return Fail("download must come before the debugging actions");
      std::string error;
      const std::string folder =
          settings.projectFolder.empty() ? DefaultProjectFolder(settings.chip) : settings.projectFolder;
      if (!host.Download(action.argument, settings.chip, folder, &error)) return Fail("download failed: " + error);
      std::printf("downloaded %s\n", action.argument.c_str());
      continue;
    }
    if (!initialised) {
      iceOpen = host.Initialise();
      initialised = true;
    }
    if (action.name == "info") {
      std::printf("feature flags: 0x%02x\n", host.FeatureFlags());
      std::printf("ICE: %s\n", iceOpen ? "open" : "none found");
      continue;
    }
    if (!iceOpen) return Fail("no ICE: '" + action.name + "' needs one (try --sim 1)");
    if (action.name == "break") {
      const std::vector<std::string> parts = Split(action.argument, ':', 3);
      uint32_t address = 0;
      // A missing or empty hit count field keeps the default of 1; a third field is passed on as
      // the breakpoint's command line.
      uint32_t hits = 1;
      if (!ParseNumber(parts[0], &address) || address > 0xFFFF ||
          (parts.size() > 1 && !parts[1].empty() && !ParseNumber(parts[1], &hits))) {
        return Fail("bad breakpoint '" + action.argument + "'");
      }
      const bool granted = host.AddBreakpoint(static_cast<uint16_t>(address), hits, parts.size() > 2 ? parts[2] : "");
      std::printf("breakpoint at 0x%04x%s\n", address, granted ? "" : " refused");
    } else if (action.name == "go") {
      host.Go();
      std::printf("stopped at 0x%04x\n", host.Pc());
    } else if (action.name == "until") {
      uint32_t address = 0;
      if (!ParseNumber(action.argument, &address) || address > 0xFFFF) return Fail("bad address");
      host.GoUntil(static_cast<uint16_t>(address));
      std::printf("stopped at 0x%04x\n", host.Pc());
    } else if (action.name == "step") {
      uint32_t count = 1;
      if (!action.argument.empty() && !ParseNumber(action.argument, &count)) return Fail("bad step count");
      host.Step(count);
      std::printf("stopped at 0x%04x\n", host.Pc());
    } else if (action.name == "pc") {
      std::printf("pc 0x%04x\n", host.Pc());
    } else if (action.name == "regs") {
      for (const std::string& line : host.Registers()) std::printf("%s\n", line.c_str());
    } else if (action.name == "dump" || action.name == "write") {
      const std::vector<std::string> parts = Split(action.argument, ':', 3);
      uint8_t space = 0;
      uint32_t address = 0;
      if (parts.size() != 3 || !morvid::host::ParseSpace(parts[0], &space) || !ParseNumber(parts[1], &address) ||
          address > 0xFFFF) {
        return Fail("bad memory argument '" + action.argument + "'");
      }
      if (action.name == "dump") {
        uint32_t length = 0;
        // The length must be 1 to 0x10000, at most one full 16-bit address space.
        if (!ParseNumber(parts[2], &length) || length == 0 || length > 0x10000) return Fail("bad length");
        std::vector<uint8_t> bytes;
        if (!host.ReadMemory(space, static_cast<uint16_t>(address), length, &bytes)) return Fail("read failed");
        PrintDump(space, address, bytes);
      } else {
        std::vector<uint8_t> bytes;
        if (!ParseHexBytes(parts[2], &bytes)) return Fail("bad hex bytes '" + parts[2] + "'");
        if (!host.WriteMemory(space, static_cast<uint16_t>(address), bytes)) return Fail("write failed");
        std::printf("wrote %zu byte(s)\n", bytes.size());
      }
    } else {
      return Fail("unknown action '" + action.name + "'\n" + kUsage);
    }
  }
  return host.Ended() ? Fail("the driver ended debugging") : 0;
}

}  // namespace

// Options and actions may be mixed in any order; options apply to the whole run, while actions are
// queued and run after the driver is loaded.
int main(int argc, char** argv) {
  std::string library = MORVID_DEFAULT_LIBRARY;
  Settings settings;
  std::string& chip = settings.chip;
  std::vector<Action> actions;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Takes the following argument as this option's value and advances i; returns false when there
    // is no following argument.
    auto next = [&](std::string* out) {
      if (i + 1 >= argc) return false;
      *out = argv[++i];
      return true;
    };
    std::string value;
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (arg == "--library") {
      if (!next(&library)) return Fail("--library needs a path");
    } else if (arg == "--sim") {
      if (!next(&value)) return Fail("--sim needs options");
      // The variable is set in the environment before the driver library is loaded below.
      morvid::platform::SetEnv("MORVID_SIM", value.c_str());
    } else if (arg == "--chip") {
      if (!next(&chip)) return Fail("--chip needs a model");
    } else if (arg == "--project") {
      if (!next(&settings.projectFolder)) return Fail("--project needs a folder");
    } else if (arg == "break" || arg == "until" || arg == "dump" || arg == "write" || arg == "download") {
      if (!next(&value)) return Fail(arg + " needs an argument");
      actions.push_back({arg, value});
    } else if (arg == "step") {
      // A count is taken only when the next argument starts with a digit, so "step go" queues a
      // step of one followed by go.
      if (i + 1 < argc && argv[i + 1][0] >= '0' && argv[i + 1][0] <= '9') value = argv[++i];
      actions.push_back({arg, value});
    } else if (arg == "info" || arg == "go" || arg == "pc" || arg == "regs") {
      actions.push_back({arg, ""});
    } else {
      return Fail("unknown argument '" + arg + "'\n" + kUsage);
    }
  }
  // With no actions given, the run reports info.
  if (actions.empty()) actions.push_back({"info", ""});

  DriverApi api;
  std::string error;
  if (!api.Load(library, &error)) return Fail(error);
  CliHost host(api);
  // Registration happens before the chip is selected and before any action runs.
  host.Register();
  if (!chip.empty()) host.SelectChip(chip);
  const int status = Run(host, settings, actions);
  // Shutdown runs whatever the status, including after a failed action.
  host.Shutdown();
  return status;
}
