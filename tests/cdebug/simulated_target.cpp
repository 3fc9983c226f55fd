/*
 * Runs the compiled test program on the simulated 8051 core and serves the core as target memory.
 * The constructor loads the symbol file and the Intel hex image, then resets the core. RunToMarker
 * runs until it reaches the code address of the source line marked with a stop tag. Read and Write
 * pass bytes to and from the core, refusing xdata from 0x1000 up and writes to code or pdata. Each
 * Read call adds one to reads, and each data-space byte read at or above kFirstSfr adds one to
 * sfrBytes.
 */
#include "simulated_target.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "hexloader/HexData.h"
#include "sdccsymbols/CdbReader.h"

namespace morvid::cdebug::testing {
namespace {

// Xdata below 0x1000 is reachable. Reads fail at the first byte past it, and writes that would end
// past it are refused whole.
constexpr uint32_t kReachedXdata = 0x1000;
// The step bound for Run, so a marker that is never hit ends the run rather than looping forever
// in main's closing loop.
constexpr uint64_t kStepBound = 2'000'000;
constexpr uint16_t kPdataPage = 0x0000;  // P2 holds 0 in the test program

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

uint16_t MarkerAddress(const sdccsymbols::Program& program, const std::string& name) {
  std::istringstream source(ReadText(MORVID_CDEBUG_SOURCE));
  std::string line;
  for (uint32_t number = 1; std::getline(source, line); ++number) {
    if (line.find("stop:" + name + " ") == std::string::npos) continue;
    const std::vector<uint16_t> addresses = program.AddressesOfLine("values.c", number);
    if (addresses.empty()) ADD_FAILURE() << "no code for line " << number;
    return addresses.empty() ? 0 : addresses.front();
  }
  ADD_FAILURE() << "no marker stop:" << name;
  return 0;
}

SimulatedTarget::SimulatedTarget() {
  sdccsymbols::LoadOutcome loaded = sdccsymbols::LoadCdbFile(MORVID_CDEBUG_PROGRAM ".cdb");
  // On a failed symbol load the constructor returns at once, leaving no code loaded and the core
  // not reset.
  if (!loaded.program) {
    ADD_FAILURE() << loaded.error;
    return;
  }
  program_ = std::move(*loaded.program);
  const hexloader::HexData hex = hexloader::LoadHexFile(MORVID_CDEBUG_PROGRAM ".ihx", hexloader::HexMode::kStrict);
  if (hex.outcome.result != hexloader::kConvertOk) ADD_FAILURE() << hex.outcome.message;
  for (const hexloader::HexBlock& record : hex.records) {
    if (!cpu_.LoadCode(record.address, record.bytes)) ADD_FAILURE() << "code at " << record.address << " beyond the core";
  }
  // Reset after loading so that the first RunToMarker starts from the reset state.
  cpu_.Reset();
}

bool SimulatedTarget::RunToMarker(const std::string& name) {
  core8051::BreakpointSet breakpoints;
  breakpoints.add(MarkerAddress(program_, name));
  // Only a stop at the marker's breakpoint counts; reaching the step bound or any other stop
  // reason gives false.
  return cpu_.Run(kStepBound, breakpoints).reason == core8051::StopReason::Breakpoint;
}

Frame SimulatedTarget::Stop() const { return Frame{cpu_.Pc(), cpu_.Sp(), cpu_.Psw()}; }

uint8_t SimulatedTarget::DataByte(uint16_t address) const {
  // In the data space, an address from kFirstSfr up names an SFR and a lower one names direct RAM.
  const auto at = static_cast<uint8_t>(address);
  return address >= kFirstSfr ? cpu_.ReadSfr(at) : cpu_.ReadDirect(at);
}

bool SimulatedTarget::Read(uint8_t space, uint16_t address, uint32_t count, std::vector<uint8_t>* bytes,
                           std::string* why) {
  // reads counts calls, not bytes. bytes is cleared first, so after a refusal it holds only the
  // bytes before the refused one.
  ++reads;
  bytes->clear();
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t at = address + i;
    // Each served byte continues the loop, while a break falls to the refusal below. For example,
    // 4 xdata bytes from 0x0FFE are refused at 0x1000.
    switch (space) {
      case kSpaceData:
        if (at > 0xFF) break;
        if (at >= kFirstSfr) ++sfrBytes;
        bytes->push_back(DataByte(static_cast<uint16_t>(at)));
        continue;
      case kSpaceIdata:
        if (at > 0xFF) break;
        bytes->push_back(cpu_.ReadIndirect(static_cast<uint8_t>(at)));
        continue;
      case kSpaceXdata:
        if (at >= kReachedXdata) break;
        bytes->push_back(cpu_.ReadXdata(static_cast<uint16_t>(at)));
        continue;
      case kSpacePdata:
        if (at > 0xFF) break;
        // Pdata is taken as offsets within one fixed page of xdata.
        bytes->push_back(cpu_.ReadXdata(static_cast<uint16_t>(kPdataPage | at)));
        continue;
      case kSpaceCode: bytes->push_back(cpu_.ReadCode(static_cast<uint16_t>(at))); continue;
      default: break;
    }
    *why = "not readable through the ICE";
    return false;
  }
  return true;
}

bool SimulatedTarget::Write(uint8_t space, uint16_t address, const std::vector<uint8_t>& bytes, std::string* why) {
  // Code and pdata writes are refused before any byte changes.
  if (space == kSpaceCode || space == kSpacePdata) {
    *why = space == kSpaceCode ? "code cannot be written here" : "pdata is read-only through the driver";
    return false;
  }
  // The whole range is checked first, so a refused write changes nothing: 2 bytes at 0x0FFF end at
  // 0x1001, which is past 0x1000.
  if (space == kSpaceXdata && address + bytes.size() > kReachedXdata) {
    *why = "not writable through the ICE";
    return false;
  }
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto at = static_cast<uint16_t>(address + i);
    if (space == kSpaceXdata) {
      cpu_.WriteXdata(at, bytes[i]);
    } else if (space == kSpaceIdata) {
      cpu_.WriteIndirect(static_cast<uint8_t>(at), bytes[i]);
    } else if (at >= kFirstSfr) {
      cpu_.WriteSfr(static_cast<uint8_t>(at), bytes[i]);
    } else {
      cpu_.WriteDirect(static_cast<uint8_t>(at), bytes[i]);
    }
  }
  return true;
}

}  // namespace morvid::cdebug::testing
