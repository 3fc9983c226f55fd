/*
 * Runs s51 as the reference simulator and reads its console text back into per-step register
 * states and RAM images. MakeCommandFile writes the script s51 follows: load the hex file, zero
 * both RAMs, print the registers, step the given number of times, dump both RAMs and quit. RunS51
 * writes that script to the work directory, runs s51 through the shell with all output sent to a
 * file, and hands the text to ParseS51Output. The parser reads register blocks found by their
 * header until it has steps + 1 states, then finds the internal dump after the last block and the
 * external dump after that.
 */
#include "s51_runner.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>

namespace morvid::differential {
namespace {

constexpr std::string_view kRegisterHeader = "R0 R1 R2 R3 R4 R5 R6 R7";
// The dump commands are written into the command file from these same strings and then searched
// for as whole lines in the output, so both sides must stay in step.
constexpr std::string_view kDumpIram = "dump iram 0 0xff";
constexpr std::string_view kDumpXram = "dump xram 0 0xffff";
constexpr std::size_t kIramSize = 256;

// Returns views into text, so the caller's string must outlive them; a trailing \r is dropped, and
// a final newline adds no empty line.
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// Splits on runs of spaces and tabs, so no token is ever empty.
std::vector<std::string_view> tokens(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    const std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) out.push_back(line.substr(start, i - start));
  }
  return out;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Hex number with optional "0x" prefix; nullopt unless every digit is hex.
std::optional<std::uint32_t> ParseHex(std::string_view text) {
  // The prefix is dropped only when digits follow it, so a bare 0x fails on the x; more than eight
  // digits is refused so the value fits in 32 bits.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text.remove_prefix(2);
  if (text.empty() || text.size() > 8) return std::nullopt;
  std::uint32_t value = 0;
  for (char ch : text) {
    unsigned digit = 0;
    if (ch >= '0' && ch <= '9') {
      digit = static_cast<unsigned>(ch - '0');
    } else if (ch >= 'a' && ch <= 'f') {
      digit = static_cast<unsigned>(ch - 'a' + 10);
    } else if (ch >= 'A' && ch <= 'F') {
      digit = static_cast<unsigned>(ch - 'A' + 10);
    } else {
      return std::nullopt;
    }
    // For 3d this gives 3 * 16 + 13 = 61.
    value = value * 16 + digit;
  }
  return value;
}

// The value token following a label token ("ACC=", "PSW=", ...) on a line.
std::optional<std::uint32_t> ValueAfter(std::string_view line, std::string_view label) {
  // Takes the token after the first exact match. On SP 0x07 -> 00 ... the label SP yields 0x07,
  // and B= is never mistaken for the lone = of the ASCII column.
  const auto parts = tokens(line);
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    if (parts[i] == label) return ParseHex(parts[i + 1]);
  }
  return std::nullopt;
}

bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// One register block starting at the header line; advances index past it.
bool ParseRegisterBlock(const std::vector<std::string_view>& lines, std::size_t& index, CpuState& state,
                        std::string& error) {
  const std::size_t header = index;
  // The block uses the header and the six lines after it: the register values; ACC and B; PSW; SP;
  // DPTR; and the first candidate for the disassembly.
  if (header + 6 >= lines.size()) {
    error = "register block truncated";
    return false;
  }
  const auto regs = tokens(lines[header + 1]);
  if (regs.size() != 8) {
    error = "register line has " + std::to_string(regs.size()) + " fields: " + std::string(lines[header + 1]);
    return false;
  }
  for (std::size_t i = 0; i < 8; ++i) {
    const auto value = ParseHex(regs[i]);
    if (!value || *value > 0xFF) {
      error = "bad register value '" + std::string(regs[i]) + "'";
      return false;
    }
    state.r[i] = static_cast<std::uint8_t>(*value);
  }
  const auto acc = ValueAfter(lines[header + 2], "ACC=");
  const auto b = ValueAfter(lines[header + 2], "B=");
  const auto psw = ValueAfter(lines[header + 3], "PSW=");
  const auto sp = ValueAfter(lines[header + 4], "SP");
  const auto dptr = ValueAfter(lines[header + 5], "DPTR=");
  if (!acc || !b || !psw || !sp || !dptr) {
    error = "register block near line " + std::to_string(header + 1) + " lacks ACC, B, PSW, SP or DPTR";
    return false;
  }
  state.a = static_cast<std::uint8_t>(*acc);
  state.b = static_cast<std::uint8_t>(*b);
  state.psw = static_cast<std::uint8_t>(*psw);
  state.sp = static_cast<std::uint8_t>(*sp);
  state.dptr = static_cast<std::uint16_t>(*dptr);
  // The disassembly that follows starts with the address of the next instruction.
  for (std::size_t i = header + 6; i < lines.size(); ++i) {
    const auto parts = tokens(lines[i]);
    // Blank lines are skipped, such as the one before 0x0000 <.reset>: after info registers. The
    // first other line must start with 0x, or the block fails.
    if (parts.empty()) continue;
    if (StartsWith(parts[0], "0x")) {
      const auto pc = ParseHex(parts[0]);
      if (!pc || *pc > 0xFFFF) break;
      state.pc = static_cast<std::uint16_t>(*pc);
      index = i + 1;
      return true;
    }
    break;
  }
  error = "no disassembly line with the PC after the register block near line " + std::to_string(header + 1);
  return false;
}

// A dump section: "0xADDR b b b ... ascii" lines. How many bytes a line holds
// follows from the next line's address (the ASCII column may look like hex).
bool parseDump(const std::vector<std::string_view>& lines, std::size_t start, std::uint32_t lastAddress,
               std::uint8_t* out, std::string& error) {
  std::vector<std::pair<std::uint32_t, std::vector<std::string_view>>> rows;
  // Rows are gathered up to the first line that does not start with a 0x address, such as the next
  // echoed command.
  for (std::size_t i = start; i < lines.size(); ++i) {
    auto parts = tokens(lines[i]);
    if (parts.empty() || !StartsWith(parts[0], "0x")) break;
    const auto address = ParseHex(parts[0]);
    if (!address) break;
    parts.erase(parts.begin());
    rows.emplace_back(*address, std::move(parts));
  }
  if (rows.empty() || rows.front().first != 0) {
    error = "dump does not start at address 0";
    return false;
  }
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const std::uint32_t address = rows[r].first;
    // A row holds as many bytes as the gap to the next row's address, and the last row runs to
    // lastAddress. For example, a row at 0x00 followed by one at 0x02 gives two bytes, and its
    // ASCII column ab is never read.
    const std::uint32_t next = r + 1 < rows.size() ? rows[r + 1].first : lastAddress + 1;
    // Addresses must strictly rise and must not pass lastAddress + 1, so out needs room for
    // lastAddress + 1 bytes.
    if (next <= address || next > lastAddress + 1) {
      error = "dump addresses out of order";
      return false;
    }
    const std::uint32_t count = next - address;
    if (rows[r].second.size() < count) {
      error = "dump line at " + std::to_string(address) + " holds fewer bytes than expected";
      return false;
    }
    for (std::uint32_t k = 0; k < count; ++k) {
      const auto value = ParseHex(rows[r].second[k]);
      if (!value || rows[r].second[k].size() != 2) {
        error = "bad dump byte '" + std::string(rows[r].second[k]) + "'";
        return false;
      }
      out[address + k] = static_cast<std::uint8_t>(*value);
    }
  }
  if (rows.back().first > lastAddress) {
    error = "dump runs past its end";
    return false;
  }
  return true;
}

std::optional<std::size_t> FindLine(const std::vector<std::string_view>& lines, std::size_t from,
                                    std::string_view text) {
  for (std::size_t i = from; i < lines.size(); ++i) {
    if (trim(lines[i]) == text) return i;
  }
  return std::nullopt;
}

}  // namespace

std::string FormatState(const CpuState& s) {
  // Fields follow CpuState order, as in 0000 3d 42 81 07 1234 01 02 ..., with pc and dptr in four
  // digits and the rest in two.
  char text[96];
  std::snprintf(text, sizeof text, "%04x %02x %02x %02x %02x %04x %02x %02x %02x %02x %02x %02x %02x %02x", s.pc,
                s.a, s.b, s.psw, s.sp, s.dptr, s.r[0], s.r[1], s.r[2], s.r[3], s.r[4], s.r[5], s.r[6], s.r[7]);
  return text;
}

std::string MakeCommandFile(const std::filesystem::path& ihx, std::uint32_t steps) {
  std::ostringstream cmds;
  cmds << "file \"" << ihx.string() << "\"\n";
  // Both RAMs are zeroed before the first info registers, so the reference starts from zeros.
  cmds << "fill iram 0 0xff 0\n";
  cmds << "fill xram 0 0xffff 0\n";
  cmds << "info registers\n";
  // One step command per compared step; the first info registers gives the state after reset, so
  // steps + 1 blocks are expected.
  for (std::uint32_t i = 0; i < steps; ++i) cmds << "step\n";
  cmds << kDumpIram << "\n" << kDumpXram << "\n";
  cmds << "quit\n";
  return cmds.str();
}

bool ParseS51Output(std::string_view output, std::uint32_t steps, S51Result& result, std::string& error) {
  const auto lines = SplitLines(output);
  result.states.clear();
  std::size_t index = 0;
  // Lines other than a register header are skipped, and the loop stops at steps + 1 states, so
  // later lines that look like headers are left alone.
  while (index < lines.size() && result.states.size() < steps + 1u) {
    if (trim(lines[index]) != kRegisterHeader) {
      ++index;
      continue;
    }
    CpuState state;
    if (!ParseRegisterBlock(lines, index, state, error)) return false;
    result.states.push_back(state);
  }
  if (result.states.size() != steps + 1u) {
    error = "s51 printed " + std::to_string(result.states.size()) + " register states, expected " +
            std::to_string(steps + 1);
    return false;
  }
  // The internal dump is searched for only after the last block, and the external dump only from
  // the internal dump's line on.
  const auto iramAt = FindLine(lines, index, kDumpIram);
  if (!iramAt) {
    error = "no internal RAM dump in the s51 output";
    return false;
  }
  if (!parseDump(lines, *iramAt + 1, kIramSize - 1, result.iram.data(), error)) {
    error = "internal RAM " + error;
    return false;
  }
  const auto xramAt = FindLine(lines, *iramAt, kDumpXram);
  if (!xramAt) {
    error = "no external RAM dump in the s51 output";
    return false;
  }
  // The external image is sized here before parseDump writes into its data.
  result.xram.assign(kXramSize, 0);
  if (!parseDump(lines, *xramAt + 1, kXramSize - 1, result.xram.data(), error)) {
    error = "external RAM " + error;
    return false;
  }
  return true;
}

std::string S51Command() {
  const char* fromEnv = std::getenv("MORVID_S51");
  // An empty MORVID_S51 counts as unset.
  return fromEnv != nullptr && *fromEnv != '\0' ? fromEnv : "s51";
}

bool S51Available() {
  // Uses POSIX shell redirection to /dev/null; a zero exit status from -v counts as available.
  const std::string probe = S51Command() + " -v > /dev/null 2>&1";
  return std::system(probe.c_str()) == 0;
}

bool RunS51(const std::filesystem::path& ihx, std::uint32_t steps, const std::filesystem::path& workDir,
            S51Result& result, std::string& error) {
  const std::string stem = ihx.stem().string();
  const auto cmdPath = workDir / (stem + ".s51cmd");
  const auto outPath = workDir / (stem + ".s51out");
  {
    // The enclosing scope closes the stream, which flushes the command file before s51 reads it.
    std::ofstream cmd(cmdPath, std::ios::binary);
    cmd << MakeCommandFile(std::filesystem::absolute(ihx), steps);
    if (!cmd) {
      error = "cannot write " + cmdPath.string();
      return false;
    }
  }
  // Standard input comes from /dev/null, and both output streams go to the output file, which
  // stays in the work directory and is named in parse errors.
  const std::string command =
      S51Command() + " -b -C \"" + cmdPath.string() + "\" < /dev/null > \"" + outPath.string() + "\" 2>&1";
  if (std::system(command.c_str()) != 0) {
    error = "s51 failed: " + command;
    return false;
  }
  std::ifstream out(outPath, std::ios::binary);
  // A missing output file reads as empty text and then fails with a count of zero register states.
  const std::string text((std::istreambuf_iterator<char>(out)), std::istreambuf_iterator<char>());
  if (!ParseS51Output(text, steps, result, error)) {
    error += " (output in " + outPath.string() + ")";
    return false;
  }
  return true;
}

}  // namespace morvid::differential
