/*
 * Finds and checks the debug file for a session. RecordDownload leaves a note in the project
 * folder naming the HEX file just downloaded. LoadSymbols reads that note and picks the debug
 * file: the requested path, else the .cdb with the noted HEX file's name. When the HEX file came
 * from the note, it is compared with the project's .bin image. The debug file is then loaded and
 * its code checked against the ranges the HEX file programs, with every refusal returned as text
 * in the result.
 */
#include "debug/SessionSymbols.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <vector>

#include "hexloader/HexData.h"
#include "sdccsymbols/CdbReader.h"
#include "sdccsymbols/ImageCheck.h"

namespace morvid::cli {
namespace {

namespace fs = std::filesystem;

constexpr char kDownloadNote[] = "last-download.txt";
constexpr char kDebugFileExtension[] = ".cdb";
constexpr char kImageExtension[] = ".bin";
const char* const kHexExtensions[] = {".ihx", ".hex"};

// Reads a whole file as bytes; nullopt when it cannot be opened.
std::optional<std::string> ReadText(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// The programmed blocks of a HEX file; empty with *error when unreadable.
std::vector<hexloader::HexBlock> HexBlocks(const fs::path& path, std::string* error) {
  // Strict mode: a file the loader rejects yields an empty list, with the loader's message in
  // *error.
  const hexloader::HexData data = hexloader::LoadHexFile(path.string(), hexloader::HexMode::kStrict);
  if (data.outcome.result != hexloader::kConvertOk) {
    *error = path.string() + ": " + data.outcome.message;
    return {};
  }
  return hexloader::ContiguousBlocks(data.records);
}

// The HEX file the project's flash image came from, when the note names one.
std::optional<fs::path> DownloadedHex(const std::string& projectFolder) {
  if (projectFolder.empty()) return std::nullopt;
  std::optional<std::string> note = ReadText(fs::path(projectFolder) / kDownloadNote);
  if (!note) return std::nullopt;
  while (!note->empty() && (note->back() == '\n' || note->back() == '\r')) note->pop_back();
  if (note->empty()) return std::nullopt;
  return fs::path(*note);
}

// Empty when every byte of the blocks is what the image file holds there.
std::string CompareWithImage(const std::vector<hexloader::HexBlock>& blocks, const fs::path& imagePath) {
  const std::optional<std::string> image = ReadText(imagePath);
  if (!image) return "the project's flash image " + imagePath.string() + " cannot be read";
  for (const hexloader::HexBlock& block : blocks) {
    for (std::size_t i = 0; i < block.bytes.size(); ++i) {
      // The image file is taken as flash contents from address 0, so a block's address is its
      // offset in the file. A byte past the end of the image counts as a mismatch.
      const std::size_t at = block.address + i;
      if (at >= image->size() || static_cast<uint8_t>((*image)[at]) != block.bytes[i]) {
        return "it no longer matches the project's flash image " + imagePath.string();
      }
    }
  }
  return "";
}

std::vector<sdccsymbols::AddressRange> Ranges(const std::vector<hexloader::HexBlock>& blocks) {
  std::vector<sdccsymbols::AddressRange> ranges;
  for (const hexloader::HexBlock& block : blocks) {
    if (block.bytes.empty()) continue;
    // Ranges are inclusive: 16 bytes at 0x0100 give 0x0100 to 0x010F.
    ranges.push_back({block.address, static_cast<uint32_t>(block.address + block.bytes.size() - 1)});
  }
  return ranges;
}

std::optional<fs::path> HexBeside(const fs::path& debugFile) {
  // The .ihx spelling is tried before .hex.
  for (const char* extension : kHexExtensions) {
    fs::path candidate = debugFile;
    candidate.replace_extension(extension);
    std::error_code failure;
    if (fs::is_regular_file(candidate, failure)) return candidate;
  }
  return std::nullopt;
}

}  // namespace

bool RecordDownload(const std::string& projectFolder, const std::string& hexPath, std::string* error) {
  std::error_code failure;
  // The note holds an absolute path, so it still resolves from another working directory. If that
  // path cannot be formed, the path goes in as given.
  const fs::path absolute = fs::absolute(hexPath, failure);
  std::ofstream note(fs::path(projectFolder) / kDownloadNote, std::ios::binary | std::ios::trunc);
  note << (failure ? fs::path(hexPath) : absolute).string() << '\n';
  // Success is judged from the stream after writing, which also catches a note file that could not
  // be opened.
  if (note) return true;
  *error = "cannot write " + (fs::path(projectFolder) / kDownloadNote).string();
  return false;
}

SymbolsLoad LoadSymbols(const SymbolsRequest& request) {
  SymbolsLoad load;
  const std::optional<fs::path> downloaded = DownloadedHex(request.projectFolder);
  fs::path debugFile;
  // A requested path wins. Otherwise the .cdb must sit beside the noted HEX file. When neither
  // applies, the result has an empty path, which the session takes as nothing found.
  if (!request.path.empty()) {
    debugFile = request.path;
  } else if (downloaded) {
    debugFile = *downloaded;
    debugFile.replace_extension(kDebugFileExtension);
    std::error_code failure;
    if (!fs::is_regular_file(debugFile, failure)) return load;  // nothing to load: debugging by address
  } else {
    return load;
  }
  load.path = debugFile.string();

  // The image the debug file is checked against: the project's download
  // when there is one, else the HEX file beside the debug file.
  std::optional<fs::path> hex = downloaded ? downloaded : HexBeside(debugFile);
  std::vector<hexloader::HexBlock> blocks;
  if (hex) {
    std::string error;
    blocks = HexBlocks(*hex, &error);
    if (blocks.empty()) {
      load.refusal = error.empty() ? hex->string() + " programs nothing" : error;
      return load;
    }
    if (downloaded) {
      // The image is the .bin named after the HEX file inside the project folder; for example
      // build/app.ihx is checked against PROJECT/app.bin.
      fs::path image = fs::path(request.projectFolder) / hex->filename();
      image.replace_extension(kImageExtension);
      if (std::string differs = CompareWithImage(blocks, image); !differs.empty()) {
        load.refusal = hex->string() + ": " + differs;
        return load;
      }
    }
  }

  sdccsymbols::LoadOutcome loaded = sdccsymbols::LoadCdbFile(debugFile);
  if (!loaded.program) {
    load.refusal = loaded.error;
    return load;
  }
  // Without any HEX file, the debug file loads unchecked and the notice says so.
  if (hex) {
    if (const std::optional<std::string> refused = sdccsymbols::CheckAgainstImage(*loaded.program, Ranges(blocks))) {
      load.refusal = *refused + " (" + hex->filename().string() + " is the program)";
      return load;
    }
  } else {
    load.notice = "no HEX file to check it against";
  }
  load.program = std::make_unique<sdccsymbols::Program>(std::move(*loaded.program));
  return load;
}

}  // namespace morvid::cli
