// The debug file of the program being debugged: named with --symbols, else
// the .cdb beside the HEX file last downloaded into the project folder (each
// download records which file it was). A debug file is refused when its HEX
// file no longer matches the project's flash image, or when it points at code
// that image does not program (it belongs to another build).
#pragma once
#include <memory>
#include <string>

#include "sdccsymbols/Program.h"

namespace morvid::cli {

// Notes in the project folder that `hexPath` is what its flash image holds.
// False with the reason when the note cannot be written.
bool RecordDownload(const std::string& projectFolder, const std::string& hexPath, std::string* error);

struct SymbolsRequest {
  std::string path;           // --symbols; empty: look in the project
  std::string projectFolder;  // empty: none known
};

struct SymbolsLoad {
  std::unique_ptr<sdccsymbols::Program> program;  // null: none loaded
  std::string path;                                // the file loaded or refused
  std::string refusal;                             // why it was refused (empty: loaded, or none found)
  std::string notice;                              // said when loaded, e.g. "not checked against an image"
};

SymbolsLoad LoadSymbols(const SymbolsRequest& request);

}  // namespace morvid::cli
