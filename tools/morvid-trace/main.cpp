// morvid-trace FILE.ihx N
// Loads an Intel HEX program into a 64 KB core, then prints the register
// state after reset and after each of N single steps, one line per step:
//   index PC A B PSW SP DPTR R0..R7   (hex, lower case; R0-R7 of the current bank)
// Internal RAM and external data start zeroed. Errors go to stderr.
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "core8051/cpu8051.h"
#include "core8051/intel_hex.h"

namespace {

using morvid::core8051::Cpu8051;

int fail(const std::string& message) {
  std::fprintf(stderr, "morvid-trace: %s\n", message.c_str());
  return 1;
}

void PrintState(std::FILE* out, std::uint64_t index, const Cpu8051& cpu) {
  std::fprintf(out, "%llu %04x %02x %02x %02x %02x %04x", static_cast<unsigned long long>(index), cpu.Pc(), cpu.A(),
               cpu.B(), cpu.Psw(), cpu.Sp(), cpu.Dptr());
  for (unsigned r = 0; r < 8; ++r) std::fprintf(out, " %02x", cpu.Reg(r));
  std::fputc('\n', out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return fail("usage: morvid-trace FILE.ihx N");
  const std::string_view countText = argv[2];
  std::uint64_t steps = 0;
  const auto [end, ec] = std::from_chars(countText.data(), countText.data() + countText.size(), steps);
  if (countText.empty() || ec != std::errc() || end != countText.data() + countText.size()) {
    return fail("N must be a non-negative decimal number, got '" + std::string(countText) + "'");
  }
  std::ifstream file(argv[1], std::ios::binary);
  if (!file) return fail(std::string("cannot read ") + argv[1]);
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (file.bad()) return fail(std::string("cannot read ") + argv[1]);

  const auto parsed = morvid::core8051::ParseIntelHex(text);
  if (!parsed.ok) return fail(std::string(argv[1]) + ": " + parsed.error);
  Cpu8051 cpu;
  std::string error;
  if (!morvid::core8051::LoadHexImage(cpu, parsed.image, error)) return fail(std::string(argv[1]) + ": " + error);

  PrintState(stdout, 0, cpu);
  for (std::uint64_t i = 1; i <= steps; ++i) {
    cpu.Step();
    PrintState(stdout, i, cpu);
  }
  if (std::fflush(stdout) != 0) return fail("cannot write the trace");
  return 0;
}
