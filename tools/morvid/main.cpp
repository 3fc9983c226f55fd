// morvid: programs and debugs TK-range 8051 chips through the Morvid driver,
// loaded and driven through its twelve exports as the IDE drives it.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "args/CommandLine.h"
#include "args/Completion.h"
#include "args/Parsing.h"
#include "chips/ChipDetection.h"
#include "chips/ChipNames.h"
#include "chips/ChipsCommand.h"
#include "chips/OptionsCommand.h"
#include "dap/Server.h"
#include "debug/DebugCommands.h"
#include "debug/DebugSession.h"
#include "flash/FlashCommands.h"
#include "flash/Gang.h"
#include "hostlink/CliHost.h"
#include "hostlink/DriverApi.h"
#include "ices/ListCommand.h"
#include "report/ConsoleRelay.h"
#include "report/Reporter.h"
#include "system/LibraryLocation.h"
#include "system/VersionReport.h"
#include "system/Watchdog.h"
#include "morvid/platform/process.h"
#include "morvid/platform/system.h"

namespace {

using namespace morvid::cli;
using morvid::host::CliHost;
using morvid::host::DriverApi;

// Set from --serial only after chips and options have been handled, just before the list and
// driver commands.
constexpr char kSerialVariable[] = "MORVID_ICE_SERIAL";
constexpr char kSimVariable[] = "MORVID_SIM";
// The default bound for flash commands when --timeout is not given.
constexpr double kFlashTimeoutSeconds = 120;  // a boot-mode ICE takes up to 30 s to come back
constexpr double kDebugTimeoutSeconds = 30;
// The pause after a timed-out command asks the target to stop, before the process exits.
constexpr uint32_t kStopGraceMs = 2000;

}  // namespace

// Runs in this order: parse, then --version, completion and dap before any capture of the standard
// output. Next it picks the output mode and starts the relay, checks --chip, and runs chips and
// options with no ICE. It then sets the environment, runs list, detects the chip, works out the
// bound, hands --all to the gang, and otherwise loads the driver and runs one command under the
// watchdog.
int main(int argc, char** argv) {
  // Named, not taken from argv[0]: the help text is also the manual page.
  CLI::App app{"morvid: program and debug TK-range 8051 chips through the Morvid driver and its ICE", "morvid"};
  // One subcommand, or none with --version (checked after parsing).
  app.require_subcommand(0, 1);
  // "/path" is a file name, also on Windows (subcommands inherit this).
  app.allow_windows_style_options(false);
  GlobalOptions g;
  CommandArguments a;
  // Lets the help show each option's default value.
  app.option_defaults()->always_capture_default();
  bool version = false;
  app.add_flag("--version", version, "print morvid's version and the version of the driver library it loads");
  app.add_option("--library", g.library,
                 "the driver library (default: " MORVID_LIBRARY_NAME " beside morvid, else in " MORVID_LIBRARY_RELATIVE_DIR
                 " from morvid's folder)");
  app.add_option("--sim", g.sim, "use simulated ICEs: sets MORVID_SIM, e.g. count=4,store=DIR");
  app.add_option("--chip", g.chip,
                 "target chip model, e.g. TK7325 (morvid chips lists them), or auto: the chip the ICE's target reports");
  app.add_option("--project", g.project, "project folder of the flash commands (default: a cache folder per chip)");
  app.add_option("--serial", g.serial, "the ICE with this serial number (sets MORVID_ICE_SERIAL)");
  app.add_flag("--all", g.all, "run on every ICE found, one worker process each (download, erase, verify, reset)");
  app.add_option("--symbols", g.symbols,
                 "SDCC debug file (.cdb) for C names (default: the .cdb beside the HEX file last downloaded)");
  app.add_flag("--json", g.json, "one JSON object per line: events, then the result");
  app.add_flag("-q,--quiet", g.quiet, "no driver text and no progress bars");
  // TimeoutProblem rejects a value outside the range the help states when parsing.
  app.add_option("--timeout", g.timeoutSeconds,
                 "bound in seconds of the command, 0.001 to 86400 (default 120 flash, 30 debug)")
      ->check(TimeoutProblem);

  // Fallthrough passes options the subcommand does not know to the main app, so global options
  // such as --chip may follow the subcommand name.
  auto sub = [&](const char* name, const char* help) {
    CLI::App* s = app.add_subcommand(name, help);
    s->fallthrough();
    return s;
  };
  CLI::App* download = sub("download", "program an Intel HEX file into the flash, erasing first and verifying");
  download->add_option("FILE", a.file, "Intel HEX file")->required();
  download->add_flag("--no-erase", a.noErase, "program without erasing first");
  download->add_flag("--no-verify", a.noVerify, "do not verify after programming");
  download->add_flag("--verify-only", a.verifyOnly, "only verify (the same as morvid verify)");
  download->add_flag("--skip-identical", a.skipIdentical, "read back first; program only when the flash differs");
  download->add_flag("--run", a.run, "reset the target after a successful download so that it runs");
  download->add_option("--option", a.assignments, "chip option NAME=VALUE for this download only, repeatable");
  sub("erase", "erase the whole flash");
  CLI::App* verify = sub("verify", "check that the flash holds an Intel HEX file (every programmed byte read back)");
  verify->add_option("FILE", a.file, "Intel HEX file")->required();
  CLI::App* read = sub("read", "read memory: a hex dump, or -o FILE (raw; Intel HEX for *.hex)");
  read->add_option("SPACE:ADDR:LEN", a.memory, "space code, data, idata, xdata or pdata")->required();
  read->add_option("-o,--output", a.output, "output file");
  CLI::App* write = sub("write", "write memory from hexadecimal bytes or a raw file");
  write->add_option("SPACE:ADDR", a.memory, "space code, data, idata, xdata or pdata")->required();
  write->add_option("HEXBYTES", a.bytes, "bytes, e.g. 0102ff");
  write->add_option("-i,--input", a.input, "raw input file")->excludes("HEXBYTES");
  sub("regs", "print the registers");
  CLI::App* step = sub("step", "execute N instructions (default 1)");
  step->add_option("N", a.steps, "instructions, decimal or 0x hexadecimal");
  CLI::App* go = sub("go", "run until a breakpoint stops the target (bounded by --timeout)");
  go->add_option("-b,--break", a.breaks, "breakpoint ADDR[:HITS[:CMD]], repeatable");
  CLI::App* until = sub("until", "run to a code address");
  until->add_option("ADDR", a.address)->required();
  CLI::App* brk = sub("break", "set breakpoints ADDR[:HITS[:CMD]] and run until one stops the target");
  brk->add_option("BREAKPOINT", a.breaks)->required();
  sub("reset", "reset the target");
  sub("debug", "interactive prompt: the debugging commands, one per line");
  sub("chips", "list the supported chips with flash size and configuration-byte address");
  sub("list", "list the ICEs found: serial number, mode (boot or debug) and target chip");
  CLI::App* options = sub("options", "show the chip options of the project: values, allowed values, config bytes");
  CLI::App* optionsSet = options->add_subcommand("set", "set chip options in the project as the Register Config OK");
  // Needed here too, because `set` is a subcommand of a subcommand.
  optionsSet->fallthrough();
  optionsSet->add_option("NAME=VALUE", a.assignments, "options to set")->required();
  optionsSet->add_option("--header-dir", a.headerDir, "also write the chip's C51 header into this folder");
  CLI::App* dap = sub("dap", "Debug Adapter Protocol server on standard input and output, for VS Code and other clients");
  uint16_t dapPort = 0;
  // Stays 0 when the flag is absent; the count of --port, not its value, later tells an explicit 0
  // from no flag.
  dap->add_option("--port", dapPort, "serve one client on 127.0.0.1:PORT instead (0: a free port, printed)");
  // The packaging's shell completion is written by the program itself
  // (hidden: no group, so neither the help nor the completion shows it).
  std::string shell;
  CLI::App* completion = app.add_subcommand("completion", "print the shell completion script for bash or zsh");
  completion->group("");
  // Any shell but bash or zsh is a parse error.
  completion->add_option("SHELL", shell)->required()->check(CLI::IsMember({"bash", "zsh"}));

  try {
    app.parse(argc, argv);
    // require_subcommand(0, 1) accepts none, so a missing subcommand is rejected here unless
    // --version was given.
    if (!version && app.get_subcommands().empty()) throw CLI::RequiredError("A subcommand");
  } catch (const CLI::ParseError& e) {
    // A zero exit code comes from --help and the like, which app.exit prints as a normal end.
    if (e.get_exit_code() == 0) return app.exit(e);
    std::fprintf(stderr, "morvid: %s\n(morvid --help or morvid COMMAND --help)\n", e.what());
    // A script asked for JSON: its last line is the result, also here.
    const std::vector<std::string> words(argv + 1, argv + argc);
    // The raw words are searched because a failed parse may not have set g.json.
    if (std::find(words.begin(), words.end(), "--json") != words.end()) {
      std::string named;
      // The filter accepting all returns every registered top-level subcommand, not only the
      // parsed ones.
      const std::vector<CLI::App*> commands = app.get_subcommands([](CLI::App*) { return true; });
      for (const std::string& word : words) {
        for (const CLI::App* c : commands) {
          // Takes the first word that names a subcommand, e.g. "download" for `morvid --json
          // download` with no FILE; it stays empty when none is named.
          if (named.empty() && c->get_name() == word) named = word;
        }
      }
      // Written to stdout directly, since no relay or reporter exists yet.
      Reporter(OutputMode::kJson, stdout).Result(named, Outcome::Fail(ExitStatus::kUsage, e.what()));
    }
    return static_cast<int>(ExitStatus::kUsage);
  }
  if (version) {
    std::string error;
    // The search error is shown only when printing the version fails.
    const std::string library = g.library.empty() ? FindDefaultLibrary(&error) : g.library;
    const Outcome shown = PrintVersion(library, stdout);
    if (!shown.ok()) std::fprintf(stderr, "morvid: %s\n", (error.empty() ? shown.error : error).c_str());
    return static_cast<int>(shown.status);
  }
  // A subcommand is present here, because the only case without one, --version, has already
  // returned.
  const std::string command = app.get_subcommands().front()->get_name();
  if (command == "completion") {
    std::fputs(CompletionScript(app, shell, "morvid").c_str(), stdout);
    // A failed flush of the script gives kFailed, not success.
    return std::fflush(stdout) == 0 ? 0 : static_cast<int>(ExitStatus::kFailed);
  }
  // The adapter owns the standard output (protocol messages only) itself.
  if (command == "dap") {
    // No --port means standard input and output; --port 0 asks for a free port.
    return morvid::dap::RunDap(g, dap->count("--port") != 0 ? std::optional<uint16_t>(dapPort) : std::nullopt);
  }

  // --json wins over --quiet, and the terminal test is made on stdout before the relay captures
  // it.
  const OutputMode mode = g.json    ? OutputMode::kJson
                          : g.quiet ? OutputMode::kQuiet
                          : morvid::platform::IsTerminal(stdout) ? OutputMode::kTerminal
                                                                 : OutputMode::kPlain;
  // The driver prints on the standard output: the relay takes it and sends
  // the texts where the output mode says; the program writes to the original.
  ConsoleRelay console;
  // Capture returns the original standard output, or null when it could not capture, in which case
  // the reporter writes to stdout.
  std::FILE* stream = console.Capture();
  Reporter out(mode, stream != nullptr ? stream : stdout);
  // Held in a named variable so it lasts until main returns.
  const ConsoleRelay::Attachment relayed = console.Attach(out);
  // Drains the driver's pending text before the result, so the result line comes after every
  // driver text.
  auto finish = [&](const Outcome& outcome, const nlohmann::json& data) {
    console.Drain();
    out.Result(command, outcome, data);
    return static_cast<int>(outcome.status);
  };
  nlohmann::json data = nlohmann::json::object();
  // Echoes the requested serial in the result data of every later command.
  if (!g.serial.empty()) data["serial"] = g.serial;

  const bool detect = IsAutoChip(g.chip);
  // Flash commands need a chip, either named or auto; debugging commands can run without one.
  if (g.chip.empty() && IsFlashCommand(command)) {
    return finish(Outcome::Fail(ExitStatus::kUsage, command + " needs --chip MODEL or --chip auto"), data);
  }
  // The options belong to a project, not to an ICE: the model is named.
  if ((g.chip.empty() || detect) && command == "options") {
    return finish(Outcome::Fail(ExitStatus::kUsage, "options needs --chip MODEL"), data);
  }
  // A named model is checked and replaced by the catalogue's spelling from CheckChipName; auto is
  // left as it is.
  if (!g.chip.empty() && !detect) {
    std::string model, error;
    if (!CheckChipName(g.chip, &model, &error)) return finish(Outcome::Fail(ExitStatus::kUsage, error), data);
    g.chip = model;
  }
  // chips and options need no ICE and no driver, so they run before the environment is set.
  if (command == "chips") return finish(RunChips(out, &data), data);
  if (command == "options") {
    const std::string folder = g.project.empty() ? DefaultProjectFolder(g.chip) : g.project;
    return finish(RunOptions({g.chip, folder, a.assignments, a.headerDir}, out, &data), data);
  }
  // Set before list and every later command, so that the survey, the detection and the driver all
  // see the simulation and the chosen serial.
  if (!g.sim.empty()) morvid::platform::SetEnv(kSimVariable, g.sim.c_str());
  if (!g.serial.empty()) morvid::platform::SetEnv(kSerialVariable, g.serial.c_str());
  if (command == "list") return finish(RunList(out, &data), data);
  // With --all each worker detects the chip of its own ICE.
  if (detect && !g.all) {
    // DetectChip writes the model into g.chip, which is then used as if it had been named.
    if (Outcome detected = DetectChip(g.serial, &g.chip, &data); !detected.ok()) return finish(detected, data);
    out.Notice("chip: " + g.chip + " (reported by the ICE's target)");
  }

  // An explicit --timeout wins; otherwise, e.g., erase gets 120 s and regs 30 s, before
  // TimeoutMilliseconds converts the value.
  const double seconds =
      g.timeoutSeconds > 0 ? g.timeoutSeconds : (IsFlashCommand(command) ? kFlashTimeoutSeconds : kDebugTimeoutSeconds);
  const uint32_t timeoutMs = TimeoutMilliseconds(seconds);
  if (g.all) {
    // Only the flash commands and reset run per ICE, and --serial would pick a single ICE.
    if (!IsFlashCommand(command) && command != "reset") {
      return finish(Outcome::Fail(ExitStatus::kUsage, "--all works with download, erase, verify and reset"), data);
    }
    if (!g.serial.empty()) return finish(Outcome::Fail(ExitStatus::kUsage, "--all and --serial exclude each other"), data);
    const std::string projectBase = g.project.empty() ? DefaultProjectFolder(g.chip) : g.project;
    // The workers get morvid's own arguments, turned into theirs by WorkerArguments, and the
    // gang's status becomes the exit code without going through finish.
    return static_cast<int>(RunGang({command, WorkerArguments(std::vector<std::string>(argv + 1, argv + argc)), projectBase, timeoutMs}, out).status);
  }

  DriverApi api;
  std::string error;
  // An empty --library falls back to the default search, whose error is reported when it finds
  // nothing.
  const std::string library = g.library.empty() ? FindDefaultLibrary(&error) : g.library;
  if (library.empty() || !api.Load(library, &error)) {
    return finish(Outcome::Fail(ExitStatus::kFailed, error), data);
  }
  CliHost host(api, out);
  host.Register();
  // No chip is selected when none was named or detected, which only debugging commands allow.
  if (!g.chip.empty()) host.SelectChip(g.chip);
  DebugSession session(host, out);
  const std::string projectFolder =
      !g.project.empty() ? g.project : (g.chip.empty() ? std::string() : DefaultProjectFolder(g.chip));
  // Flash commands need no C symbols, so only debugging commands request them.
  if (!IsFlashCommand(command)) session.RequestSymbols({g.symbols, projectFolder});
  // Breakpoint conditions are C expressions, evaluated at the stop.
  session.SetConditionHook([&session](const std::string& expression, std::string* error) {
    return session.Values().Condition(expression, session.StopFrame(), error);
  });

  Outcome outcome;
  // Copied before the command starts, so the watchdog's callback never reads `data` while the main
  // thread changes it.
  const nlohmann::json timeoutData = data;  // the command's own data is the main thread's
  {
    // A driver call that does not come back within the bound ends the
    // program with the timeout status; a running target is stopped first.
    Watchdog bound(command == "debug" ? 0 : timeoutMs, [&] {
      // Drains, writes the timeout result, asks the target to stop, waits the grace time and
      // flushes both streams. It then uses _Exit, which ends the process without running
      // destructors or exit handlers while the stuck driver call is still in progress.
      char bound[32];
      std::snprintf(bound, sizeof bound, "no answer within %g s", seconds);
      console.Drain();
      out.Result(command, Outcome::Fail(ExitStatus::kTimeout, bound), timeoutData);
      host.Stop();
      morvid::platform::SleepMs(kStopGraceMs);
      std::fflush(stdout);
      std::fflush(stderr);
      std::_Exit(static_cast<int>(ExitStatus::kTimeout));
    });
    // Runs inside the block, so the watchdog exists only while the command runs.
    outcome = IsFlashCommand(command) ? RunFlashCommand(command, a, g, host, session, out, &data)
                                      : RunDebugCommand(command, a, session, host, out, timeoutMs, &data);
  }
  // A command that reports success while the host has seen the ICE end is turned into a lost-ICE
  // result.
  if (outcome.ok() && host.Ended()) outcome = Outcome::IceLost();
  // The driver is shut down before the final drain and result.
  host.Shutdown();
  return finish(outcome, data);
}
