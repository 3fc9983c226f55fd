// What the command line asked for, once parsed: the options every command
// takes and the arguments of the one command given.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace morvid::cli {

struct GlobalOptions {
  std::string library;
  std::string sim;
  std::string chip;
  std::string project;
  std::string serial;
  std::string symbols;  // --symbols FILE.cdb
  bool all = false;
  bool json = false;
  bool quiet = false;
  double timeoutSeconds = 0;  // 0: the command's default bound
};

struct CommandArguments {
  std::string file;
  bool noErase = false, noVerify = false, verifyOnly = false, skipIdentical = false, run = false;
  std::string memory;
  std::string output;
  std::string bytes;
  std::string input;
  std::string steps;  // empty: one
  std::string topic;  // help COMMAND at the debug prompt
  std::string address;
  std::vector<std::string> breaks;
  std::vector<std::string> assignments;  // chip options NAME=VALUE: options set, download --option
  std::string headerDir;
  std::string expression;  // print, set var, info: the words after the command
  std::string format;      // print/x: "/x"
};

inline bool IsFlashCommand(const std::string& name) {
  return name == "download" || name == "erase" || name == "verify";
}

}  // namespace morvid::cli
