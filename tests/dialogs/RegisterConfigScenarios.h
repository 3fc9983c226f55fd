// One scenario per Register Config class (and per chip where a class serves
// two with different rules): the options in the project file, the clicks and
// texts a user gives, and what OK stores and encodes. Worked out by hand from
// the controls' meanings and the classes' encodings; the headless tests and
// the real Windows dialogs run the same table.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "ProjectFixture.h"
#include "chipconfig/ChipCatalogue.h"

namespace morvid::test {

struct Scenario {
  int32_t chip;
  uint16_t dialogId;
  const char* caption;
  std::map<std::size_t, uint8_t> file;  // option bytes in the project file (others 0)
  std::vector<uint16_t> clicks;
  std::vector<std::pair<uint16_t, std::string>> typed;  // after the clicks
  std::map<std::size_t, uint8_t> stored;                 // option bytes after OK (others as in the file)
  std::array<uint16_t, 4> config;
};

inline void PrintTo(const Scenario& s, std::ostream* out) { *out << chipconfig::ModelOf(s.chip).name; }

inline OptionBytes Bytes(const std::map<std::size_t, uint8_t>& values) {
  OptionBytes bytes{};
  for (const auto& [n, value] : values) bytes[n] = value;
  return bytes;
}

// Records start at all zero: detection on, warning off, protection off.
inline const std::vector<Scenario>& RegisterConfigScenarios() {
  static const std::vector<Scenario> scenarios = {
        // Classic protection: partial with both sectors typed; the full clock section.
      Scenario{chipconfig::kChipTKC7300, 5000, "TK73xx Register Config", {},
                 {1014, 5008, 1016, 5014, 5017, 5020, 1018, 1017, 5024, 5026, 5030, 1019, 1021},
                 {{5009, "3"}, {5010, "9"}},
                 {{0, 1}, {2, 1}, {3, 3}, {4, 9}, {6, 1}, {7, 3}, {8, 2}, {9, 1}, {10, 1}, {11, 2}, {12, 1},
                  {13, 1}, {14, 1}, {15, 1}, {16, 1}, {17, 1}},
                 {0xDA, 0xF2, 0x61, 0x09}},
      Scenario{chipconfig::kChipTK7320, 5006, "TK7320 Register Config", {},
                 {1014, 1016, 5012, 5018, 5023, 1019, 1021}, {},
                 {{0, 1}, {2, 0}, {6, 1}, {7, 1}, {8, 3}, {12, 2}, {15, 1}, {16, 1}, {17, 1}},
                 {0x00, 0x73, 0x64, 0xFF}},
      Scenario{chipconfig::kChipTK7321, 5007, "TK7321 Register Config", {},
                 {1022, 1019, 1016, 5013}, {},
                 {{2, 1}, {6, 1}, {7, 2}, {15, 1}, {18, 1}},
                 {0x00, 0x80, 0x70, 0x00}},
      Scenario{chipconfig::kChipTK7342, 5010, "TK7342 Register Config", {},
                 {1014, 5019, 1019, 1021}, {},
                 {{0, 1}, {10, 1}, {15, 1}, {16, 1}, {17, 1}},
                 {0x00, 0x34, 0x20, 0xFF}},
      Scenario{chipconfig::kChipTK2410, 5014, "TK2410 Register Config", {},
                 {1014, 1023}, {},
                 {{0, 1}, {10, 1}},
                 {0x00, 0x04, 0x08, 0xFF}},
      Scenario{chipconfig::kChipTK7310, 5015, "TKDEV1 Register Config", {},
                 {5024, 5014, 1019}, {},
                 {{7, 3}, {12, 3}, {15, 1}},
                 {0x00, 0xC0, 0x26, 0x00}},
      Scenario{chipconfig::kChipTK7325, 5020, "TK7325 Register Config", {},
                 {5029, 5019, 5013, 1016, 5016, 1019}, {},
                 {{6, 1}, {7, 2}, {8, 1}, {9, 1}, {10, 1}, {15, 1}},
                 {0x00, 0xA5, 0x60, 0x00}},
        // Opens with warning level 3 shown as 1 ("4.5V") and stores 1.
      Scenario{chipconfig::kChipTK9120, 5024, "TK9110 Register Config", {{6, 1}, {8, 3}},
                 {5029}, {},
                 {{8, 1}, {9, 1}},
                 {0x00, 0x21, 0x40, 0x00}},
        // Opens with "Verify PRam" and the oscillator byte cleared, and stores them cleared.
      Scenario{chipconfig::kChipTK9121, 5023, "TK9111 Register Config", {{10, 1}, {17, 1}},
                 {1019}, {},
                 {{10, 0}, {15, 1}, {17, 0}},
                 {0x00, 0x00, 0x20, 0x00}},
      Scenario{chipconfig::kChipTK7335, 5021, "TK7335 Register Config", {},
                 {5030, 5031, 1019}, {},
                 {{15, 1}, {16, 1}, {17, 1}},
                 {0x00, 0x00, 0x20, 0x00}},
      Scenario{chipconfig::kChipTK7326, 5025, "TK7326 Register Config", {},
                 {5021, 5022, 5034, 1018, 1017}, {},
                 {{9, 1}, {10, 1}, {12, 2}, {13, 1}, {14, 1}, {18, 1}, {19, 13}},
                 {0xE2, 0x04, 0x11, 0x00}},
      Scenario{chipconfig::kChipTK7356, 5025, "TK7356 Register Config", {{18, 1}, {19, 14}},
                 {1022, 5041}, {},
                 {{16, 1}, {18, 0}},
                 {0x00, 0x10, 0x00, 0x00}},
      Scenario{chipconfig::kChipTK7371, 5027, "TK7371 Register Config", {{10, 1}, {12, 2}},
                 {5029, 1016, 5018}, {},
                 {{6, 1}, {8, 3}, {10, 0}, {12, 0}, {16, 1}, {17, 1}, {19, 15}},
                 {0x00, 0x23, 0x40, 0x00}}};
  return scenarios;
}

// The expected record after OK.
inline OptionBytes StoredBytes(const Scenario& s) {
  OptionBytes expected = Bytes(s.file);
  for (const auto& [n, value] : s.stored) expected[n] = value;
  return expected;
}

}  // namespace morvid::test
