// morvid-trace FILE.ihx N   (also --help and --version)
// Loads an Intel HEX program (read strictly: a bad checksum, a malformed line
// or data after the end record refuse it) into a 64 KB core, then prints the
// register state after reset and after each of N single steps, one per line:
//   index PC A B PSW SP DPTR R0..R7   (hex, lower case; R0-R7 of the current bank)
// Internal RAM and external data start zeroed. Errors go to stderr.
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "core8051/cpu8051.h"
#include "hexloader/HexData.h"
#include "morvid/version.h"

namespace {

using morvid::core8051::Cpu8051;

constexpr char kHelp[] =
    "morvid-trace: single-step an Intel HEX program on the 8051 core and print the state per step\n"
    "Usage: morvid-trace FILE.ihx N\n"
    "\n"
    "Loads FILE.ihx (read strictly: a bad checksum, a malformed line or data after the end\n"
    "record refuse it) into a 64 KB core, then prints the register state after reset and\n"
    "after each of N single steps, one line each, in lower-case hexadecimal:\n"
    "  index PC A B PSW SP DPTR R0..R7   (R0-R7 of the current bank)\n"
    "Internal RAM and external data start zeroed. Errors go to the standard error.\n"
    "\n"
    "Options:\n"
    "  --help       print this help and exit\n"
    "  --version    print the version and exit\n";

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
  if (argc == 2 && std::string_view(argv[1]) == "--version") {
    std::printf("morvid-trace %s\n", MORVID_VERSION);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  if (argc == 2 && std::string_view(argv[1]) == "--help") {
    std::fputs(kHelp, stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  if (argc != 3) return fail("usage: morvid-trace FILE.ihx N");
  const std::string_view countText = argv[2];
  std::uint64_t steps = 0;
  const auto [end, ec] = std::from_chars(countText.data(), countText.data() + countText.size(), steps);
  if (countText.empty() || ec != std::errc() || end != countText.data() + countText.size()) {
    return fail("N must be a non-negative decimal number, got '" + std::string(countText) + "'");
  }
  const hexloader::HexData program = hexloader::LoadHexFile(argv[1], hexloader::HexMode::kStrict);
  if (program.outcome.result == hexloader::kHexOpenFailed) return fail(program.outcome.message);
  if (program.outcome.result != hexloader::kConvertOk) return fail(std::string(argv[1]) + ": " + program.outcome.message);
  Cpu8051 cpu;
  for (const hexloader::HexBlock& record : program.records) {
    if (!cpu.LoadCode(record.address, record.bytes)) {
      char where[16];
      std::snprintf(where, sizeof where, "0x%04X", static_cast<unsigned>(record.address));
      return fail(std::string(argv[1]) + ": data at " + where + " (" + std::to_string(record.bytes.size()) +
                  " bytes) does not fit the code size of " + std::to_string(cpu.CodeSize()) + " bytes");
    }
  }

  PrintState(stdout, 0, cpu);
  for (std::uint64_t i = 1; i <= steps; ++i) {
    cpu.Step();
    PrintState(stdout, i, cpu);
  }
  if (std::fflush(stdout) != 0) return fail("cannot write the trace");
  return 0;
}
