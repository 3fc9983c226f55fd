// Which ICEs of --all get a worker. An ICE's serial number names the
// worker's output files and project folder and is how the worker finds its
// ICE, so only a serial that is a plain file name on every system and
// unique among the ICEs found is taken:
//   - 1 to 128 characters: letters, digits, '-', '_' and '.';
//   - first character a letter, digit or '_' (no option-like "-x", no
//     hidden file, never "." or "..");
//   - not a name Windows reserves for a device (CON, PRN, AUX, NUL,
//     COM0-COM9, LPT0-LPT9, any case, with or without an extension);
//   - no other ICE found with the same serial, letter case ignored (the
//     files of both would be one on a case-insensitive file system, and a
//     worker would open whichever ICE comes first). Every ICE of such a
//     group is refused, so that no two workers share an ICE.
#pragma once
#include <string>
#include <vector>

namespace morvid::cli {

// For each serial in order: empty when it may get a worker, else why not.
std::vector<std::string> RefusedSerials(const std::vector<std::string>& serials);

// The serial as a line of text may show it: "(empty)" for none, any byte
// outside printable ASCII as \xNN.
std::string PrintableSerial(const std::string& serial);

}  // namespace morvid::cli
