// Runs the independent simulator s51 non-interactively on a program and
// reads back the register state after reset and after every step, plus the
// internal RAM and external data at the end.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "cpu_state.h"

namespace morvid::differential {

inline constexpr std::size_t kXramSize = 0x10000;

struct S51Result {
  std::vector<CpuState> states;  // [0] after reset, [i] after step i
  std::array<std::uint8_t, 256> iram{};
  std::vector<std::uint8_t> xram;  // kXramSize bytes
};

// The s51 command file: load the program, zero both RAMs (s51 starts them
// with pseudo-random bytes), print the reset state, step, dump, quit.
std::string MakeCommandFile(const std::filesystem::path& ihx, std::uint32_t steps);

// Parses s51's console output of such a command file. False with a reason
// when a part is missing or malformed.
bool ParseS51Output(std::string_view output, std::uint32_t steps, S51Result& result, std::string& error);

// Name of the s51 executable: $MORVID_S51 or "s51".
std::string S51Command();
bool S51Available();

// Writes the command file into workDir, runs s51 and parses its output.
bool RunS51(const std::filesystem::path& ihx, std::uint32_t steps, const std::filesystem::path& workDir,
            S51Result& result, std::string& error);

}  // namespace morvid::differential
