// The command line's own verify: every byte a download programs, the
// configuration bytes included, read back from the target's code space
// through the exports (AG_MemAcc reads of code, as the debugger's views read
// it) and compared with the flash image the driver built for the project.
// The ICE's checksum is not enough for this: on several chips it covers only
// part of the flash, and in Verify-PRam mode any checksum passes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "hostlink/CliHost.h"
#include "report/ExitStatus.h"
#include "report/Reporter.h"

namespace morvid::cli {

// What the flash holds after a download of the prepared project.
struct ExpectedFlash {
  std::vector<uint8_t> image;    // the driver's flash image, the chip's whole code space
  std::vector<bool> programmed;  // per address: the download writes this byte
  uint32_t programmedCount = 0;
  uint32_t outsideFlash = 0;  // bytes of the file past the chip's flash: not compared
  // The lock byte (the last configuration byte) turns code protection on;
  // a protected chip does not show its code to reads.
  bool Protected() const;
};

// The image NAME.bin and the addresses of the program plus the four
// configuration bytes at the top of the image. False with `error` set.
bool LoadExpectedFlash(const host::ProgramBlocks& program, const std::string& imagePath, ExpectedFlash* expected,
                       std::string* error);

struct FlashComparison {
  uint32_t compared = 0;
  uint32_t differing = 0;
  uint32_t firstDifference = 0;  // meaningful when differing > 0
};

// Adds the bytes `read` from `address` on to `result`, only where the
// download programs.
void CompareFlash(const ExpectedFlash& expected, uint32_t address, const std::vector<uint8_t>& read,
                  FlashComparison* result);

// Reads the programmed bytes back in a debugging connection of its own,
// closed again before returning; its first read resets the target. Ok when
// every byte matches; kVerifyMismatch with the first differing address and
// the count; kUnverifiable for a protected project or an ICE in boot mode
// (`serial`: the ICE asked for, empty for the first); kNoIce when the ICE is
// missing or left; kFailed when a read failed otherwise. `data` receives
// "verify", "verified_bytes" and, on a mismatch, "differing_bytes" and
// "first_difference".
Outcome ReadBackVerify(host::CliHost& host, const ExpectedFlash& expected, const std::string& serial, Reporter& out,
                       nlohmann::json* data);

}  // namespace morvid::cli
