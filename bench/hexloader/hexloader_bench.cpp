// Time to turn the HEX file of a full 32 KB program into its BIN image: the
// whole file conversion, record placement alone, and the image CRC.
// `hexloader_bench --write-hex PATH` writes the HEX file used here and exits,
// so that other tools can be timed on the same input (compare-objcopy.sh).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "hexloader/HexLoader.h"

namespace {

constexpr uint32_t kImageSize = 0x8000;
// The program area ends kConfigByteCount bytes below the 32 KB image.
constexpr uint32_t kProgramSize = kImageSize - hexloader::kConfigByteCount;
constexpr uint32_t kRecordSize = 16;
constexpr uint8_t kConfig[hexloader::kConfigByteCount] = {0x12, 0x34, 0x56, 0x78};

// Data records of kRecordSize bytes covering the program area, then the end record.
std::string ProgramHex() {
  std::string hex;
  uint32_t state = 1;
  char field[16];
  // This builds the same record stream as the download benchmark, but in memory. Every snprintf
  // writes at most 10 characters, within field.
  for (uint32_t address = 0; address < kProgramSize; address += kRecordSize) {
    const uint32_t count = std::min(kRecordSize, kProgramSize - address);
    uint32_t sum = count + (address >> 8) + (address & 0xFF);
    std::snprintf(field, sizeof field, ":%02X%04X00", static_cast<unsigned>(count), static_cast<unsigned>(address));
    hex += field;
    for (uint32_t j = 0; j < count; ++j) {
      state = state * 1103515245u + 12345u;
      const unsigned byte = (state >> 16) & 0xFF;
      sum += byte;
      std::snprintf(field, sizeof field, "%02X", byte);
      hex += field;
    }
    std::snprintf(field, sizeof field, "%02X\n", (0x100 - (sum & 0xFF)) & 0xFF);
    hex += field;
  }
  return hex + ":00000001FF\n";
}

// Binary mode keeps each "\n" as one byte. The write succeeds only if every byte was written and
// fclose, which flushes, also succeeded.
bool WriteText(const std::string& path, const std::string& text) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  const bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  return std::fclose(file) == 0 && ok;
}

std::filesystem::path BenchFolder() {
  return std::filesystem::temp_directory_path() / "morvid-hexloader-bench";
}

void BM_ConvertHexFile32K(benchmark::State& state) {
  const std::filesystem::path folder = BenchFolder();
  std::filesystem::create_directories(folder);
  const std::string hexPath = (folder / "program.hex").string();
  const std::string binPath = (folder / "program.bin").string();
  const std::string hex = ProgramHex();
  // The HEX file is written once, outside the timed loop, so each iteration times only the
  // conversion.
  if (!WriteText(hexPath, hex)) {
    state.SkipWithError("cannot write the HEX file");
    return;
  }
  for (auto _ : state) {
    const hexloader::ConvertOutcome outcome =
        hexloader::ConvertHexFile(hexPath.c_str(), binPath.c_str(), kImageSize, kConfig, sizeof kConfig, nullptr);
    if (outcome.result != hexloader::kConvertOk) {
      state.SkipWithError(outcome.message.c_str());
      break;
    }
    benchmark::DoNotOptimize(outcome.checksum);
  }
  // Throughput counts HEX text bytes per iteration, not image bytes.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(hex.size()));
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_ConvertHexFile32K)->Unit(benchmark::kMicrosecond);

// This parses the same text straight into a reused buffer, with no file reading or writing.
void BM_PlaceHexRecords32K(benchmark::State& state) {
  const std::string hex = ProgramHex();
  std::vector<uint8_t> image(kImageSize);
  for (auto _ : state) {
    const hexloader::RecordOutcome outcome = hexloader::PlaceHexRecords(hex, image.data(), kImageSize, nullptr);
    benchmark::DoNotOptimize(outcome.result);
    // Passing the image pointer keeps the placed bytes from being optimised away.
    benchmark::DoNotOptimize(image.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(hex.size()));
}
BENCHMARK(BM_PlaceHexRecords32K)->Unit(benchmark::kMicrosecond);

void BM_Crc16Image32K(benchmark::State& state) {
  const std::vector<uint8_t> image(kImageSize, 0x5A);
  // The CRC runs over a constant-filled image, so each iteration hashes identical input.
  for (auto _ : state) benchmark::DoNotOptimize(hexloader::Crc16CcittFalse(image.data(), image.size()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kImageSize);
}
BENCHMARK(BM_Crc16Image32K)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // "--write-hex" is checked before benchmark::Initialize, which would otherwise report it as an
  // unknown argument. The exit code is 0 when the file was written and 1 otherwise.
  if (argc == 3 && std::strcmp(argv[1], "--write-hex") == 0) return WriteText(argv[2], ProgramHex()) ? 0 : 1;
  benchmark::Initialize(&argc, argv);
  // Any argument left after Initialize stops the run with exit code 1.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
