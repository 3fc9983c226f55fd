/*
 * Decides which serials found by a gang may get a worker and formats any serial for output.
 * RefusedSerials first counts every serial upper-cased, then asks NameProblem for each one. A
 * file-name problem is reported ahead of a duplicate. Each result carries the same suffix, so the
 * caller can print it as it stands.
 */
#include "flash/GangSerials.h"

#include <cctype>
#include <cstdio>
#include <map>

namespace morvid::cli {
namespace {

constexpr std::size_t kMaxSerialChars = 128;
constexpr char kReservedNames[][5] = {"CON", "PRN", "AUX", "NUL"};
constexpr char kNumberedReservedNames[][4] = {"COM", "LPT"};
constexpr unsigned char kFirstPrintable = 0x20;
constexpr unsigned char kLastPrintable = 0x7E;

std::string Upper(const std::string& text) {
  std::string out = text;
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

bool IsNameCharacter(char c) {
  const auto byte = static_cast<unsigned char>(c);
  // The byte test comes before isalnum, so a byte at or above 0x80 is refused whatever letters the
  // current locale counts.
  return byte < 0x80 && (std::isalnum(byte) != 0 || c == '-' || c == '_' || c == '.');
}

// A Windows device name, the part before the first dot compared.
bool IsReservedName(const std::string& serial) {
  // With no dot, find gives npos and the whole serial is the stem: "com3.txt" and "COM3" both give
  // "COM3" and are refused, while "COM10" has five characters and passes.
  const std::string stem = Upper(serial.substr(0, serial.find('.')));
  for (const char* name : kReservedNames) {
    if (stem == name) return true;
  }
  for (const char* name : kNumberedReservedNames) {
    if (stem.size() == 4 && stem.compare(0, 3, name) == 0 && std::isdigit(static_cast<unsigned char>(stem[3])) != 0) {
      return true;
    }
  }
  return false;
}

// Why the serial is no plain file name, or empty.
std::string NameProblem(const std::string& serial) {
  if (serial.empty()) return "the ICE reports no serial number";
  if (serial.size() > kMaxSerialChars) return "the serial number is longer than 128 characters";
  for (char c : serial) {
    if (!IsNameCharacter(c)) return "the serial number holds characters other than letters, digits, '-', '_' and '.'";
  }
  const char first = serial.front();
  // This also catches "." and "..", since both start with a dot.
  if (first == '-' || first == '.') return "the serial number starts with '" + std::string(1, first) + "'";
  if (IsReservedName(serial)) return "the serial number is a name Windows reserves for a device";
  return {};
}

}  // namespace

std::vector<std::string> RefusedSerials(const std::vector<std::string>& serials) {
  std::map<std::string, int> seen;
  // The counting pass runs first so that every member of a group is refused, the first one
  // included: "ab1" and "AB1" both count 2.
  for (const std::string& serial : serials) ++seen[Upper(serial)];
  std::vector<std::string> problems;
  for (const std::string& serial : serials) {
    std::string problem = NameProblem(serial);
    // A serial that already fails as a name keeps that reason rather than the duplicate one.
    if (problem.empty() && seen[Upper(serial)] > 1) {
      problem = "another ICE found reports the same serial number (letter case ignored)";
    }
    problems.push_back(problem.empty() ? problem : problem + ": no worker started for it");
  }
  return problems;
}

std::string PrintableSerial(const std::string& serial) {
  if (serial.empty()) return "(empty)";
  std::string text;
  for (char c : serial) {
    const auto byte = static_cast<unsigned char>(c);
    // The backslash itself is escaped too, so a serial holding the text "\x41" shows as "\x5cx41"
    // and cannot be read as an escape; byte 0x07 shows as "\x07".
    if (byte >= kFirstPrintable && byte <= kLastPrintable && c != '\\') {
      text += c;
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
      text += escaped;
    }
  }
  return text;
}

}  // namespace morvid::cli
