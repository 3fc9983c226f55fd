// Shell completion scripts for morvid, written from the command-line parser
// itself: every visible subcommand (nested ones too) with its options and
// the options of the program, which every subcommand accepts. A command or
// option added to the parser appears in the scripts without further work.
#pragma once
#include <string>

#include <CLI/CLI.hpp>

namespace morvid::cli {

// The script for `shell` ("bash" or "zsh"), for the program named `program`.
std::string CompletionScript(const CLI::App& app, const std::string& shell, const std::string& program);

}  // namespace morvid::cli
