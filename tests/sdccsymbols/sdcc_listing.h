// What the SDCC linker's own listings say about a program, read here without
// the library under test: relocated assembler listings (.rst), the map file
// (.map) and the Intel HEX file. Only what the tests compare is read.
#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace sdcclisting {

struct Instruction {
  uint32_t address = 0;
  uint8_t opcode = 0;
  std::string file;  // the C line whose marker last came before it
  uint32_t line = 0;
};

struct Listing {
  // Labels and equates ("_main", "_scale_PARM_2", "_port1") with their value.
  std::map<std::string, uint32_t> labels;
  // Every C line marker ("C$file$line$level$block ==.") with the address of
  // the code that follows it. A marker defined twice keeps its last address,
  // as any assembler symbol does.
  std::set<std::tuple<std::string, uint32_t, uint32_t>> lines;  // file, line, address
  // Function name to the return instruction that follows its end marker.
  std::map<std::string, Instruction> functionEnds;
  // Function name to (local name to the allocation comment's text, e.g.
  // "registers r6 r7", "stack - _bp +1", "name '_scale_PARM_2'"), in order.
  std::map<std::string, std::vector<std::pair<std::string, std::string>>> allocations;
  std::vector<Instruction> instructions;
};

// Reads one .rst file into listing (several files add up).
void ReadRst(const std::filesystem::path& path, Listing& listing);

// Global symbols of the map file: name to value.
std::map<std::string, uint32_t> ReadMap(const std::filesystem::path& path);

// The addresses an Intel HEX file programs, as sorted [first, last] ranges.
std::vector<std::pair<uint32_t, uint32_t>> ReadHexRanges(const std::filesystem::path& path);

}  // namespace sdcclisting
