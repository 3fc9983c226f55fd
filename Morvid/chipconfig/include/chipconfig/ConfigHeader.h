// The C51 header that reserves the chip's five-byte SysTable at the top of
// code space, written into the include tree of the host installation once per
// memory class and never rewritten.
#pragma once
#include <cstdint>
#include <string>

namespace chipconfig {

// The header text of a SysTable at `sysTableAddress`: seven lines, each
// ending in exactly one CR LF.
std::string HeaderText(uint32_t sysTableAddress);
// "<drive><folder without its last name>\C51\INC\TKC7300\" for the host
// executable at `executablePath`.
std::string HeaderIncludeFolder(const std::string& executablePath);

// Writes the header text of the selected chip to `path`, created or
// truncated, byte for byte. 0 for a null path, else 1 (also when the file
// cannot be written: nothing is reported).
int WriteHeaderFile(const char* path);
// Creates the include folder (one level) beside `executablePath` and writes
// the selected chip's header there unless a file of that name exists.
// Always 1.
int WriteConfigHeaderBeside(const std::string& executablePath);
// The same for the running executable.
int WriteConfigHeader();

}  // namespace chipconfig
