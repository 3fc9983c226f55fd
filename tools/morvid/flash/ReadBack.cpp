/*
 * Checks a download by reading the programmed bytes back and comparing them. LoadExpectedFlash
 * marks which addresses of the driver's image the program records and the configuration bytes
 * write, and it must fill ExpectedFlash first. ReadBackVerify refuses protected or oversized
 * images before opening a connection. ReadAndCompare then reads 256-byte pieces through the host
 * and feeds each one to CompareFlash. A failed read is sorted into a lost ICE, boot mode or a
 * plain failure.
 */
#include "flash/ReadBack.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "ices/IceSurvey.h"

namespace morvid::cli {
namespace {

constexpr uint32_t kConfigByteCount = 4;   // at the top of the image
constexpr uint8_t kLockOff = 0x00;         // the lock byte of an unprotected chip
constexpr uint32_t kReadPiece = 0x100;     // one code view's read; the driver's cache reads 2 KB ahead
constexpr uint32_t kCodeReadEnd = 0x8000;  // the driver reads code below this address only
constexpr uint8_t kCodeSpace = 0xFF;

std::string Hex16(uint32_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%04x", value & 0xFFFF);
  return text;
}

// Whether the ICE the driver works with runs its boot loader, which cannot
// read the target. Asked only after a read failed: the survey is a query of
// its own on the bus.
bool IceInBootMode(const std::string& serial) {
  const IceSurvey survey = SurveyIces();
  if (!survey.ok) return false;
  for (const IceDescription& ice : survey.ices) {
    // An empty serial lets the first ICE listed decide; otherwise only the ICE with that serial
    // does.
    if (serial.empty() || ice.serial == serial) return ice.mode == IceMode::kBoot;
  }
  return false;
}

Outcome ReadAndCompare(host::CliHost& host, const ExpectedFlash& expected, const std::string& serial,
                       FlashComparison* comparison) {
  const uint32_t size = static_cast<uint32_t>(expected.image.size());
  std::vector<uint8_t> bytes;
  // Pieces start at 0, 0x100 and so on, and the last one may be short: a 0x1F04-byte image ends
  // with a piece at 0x1F00 of length 4.
  for (uint32_t page = 0; page < size; page += kReadPiece) {
    const uint32_t length = std::min(kReadPiece, size - page);
    const auto first = expected.programmed.begin() + page;
    // A piece with no programmed byte is never read, which saves a bus read.
    if (std::find(first, first + length, true) == first + length) continue;
    // The cast cannot cut the address, because ReadBackVerify refuses images above kCodeReadEnd
    // before this runs.
    if (!host.ReadMemory(kCodeSpace, static_cast<uint16_t>(page), length, &bytes)) {
      // A lost ICE is checked first, so it is reported as such and not as a read failure.
      if (host.Ended()) return Outcome::IceLost();
      if (IceInBootMode(serial)) {
        return Outcome::Fail(ExitStatus::kUnverifiable,
                             "cannot verify by read-back: the ICE is in boot mode (a download installs its firmware)");
      }
      return Outcome::Fail(ExitStatus::kFailed, "reading the code back failed at " + Hex16(page));
    }
    CompareFlash(expected, page, bytes, comparison);
  }
  return Outcome::Ok();
}

}  // namespace

// The last byte of the image is the lock byte; an empty image counts as unprotected.
bool ExpectedFlash::Protected() const { return !image.empty() && image.back() != kLockOff; }

bool LoadExpectedFlash(const host::ProgramBlocks& program, const std::string& imagePath, ExpectedFlash* expected,
                       std::string* error) {
  std::ifstream file(imagePath, std::ios::binary);
  if (!file) {
    *error = "cannot read the flash image " + imagePath;
    return false;
  }
  expected->image.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  const uint32_t size = static_cast<uint32_t>(expected->image.size());
  if (size < kConfigByteCount) {
    *error = "the flash image " + imagePath + " is too short for the configuration bytes";
    return false;
  }
  expected->programmed.assign(size, false);
  expected->outsideFlash = 0;
  // Next(nullptr) yields the first record. Bytes past the image are counted one by one: with a
  // 0x8000-byte image, a record at 0x7FF0 of length 0x20 marks 16 bytes and adds 16 to
  // outsideFlash.
  for (const MorvidProgramRecord* record = program.Next(nullptr); record != nullptr; record = program.Next(record)) {
    for (uint32_t i = 0; i < record->length; ++i) {
      const uint32_t address = record->start + i;
      if (address < size) {
        expected->programmed[address] = true;
      } else {
        ++expected->outsideFlash;
      }
    }
  }
  // The four configuration bytes at the top count as programmed whatever the records say, so
  // programmedCount includes them.
  std::fill(expected->programmed.end() - kConfigByteCount, expected->programmed.end(), true);
  expected->programmedCount =
      static_cast<uint32_t>(std::count(expected->programmed.begin(), expected->programmed.end(), true));
  return true;
}

void CompareFlash(const ExpectedFlash& expected, uint32_t address, const std::vector<uint8_t>& read,
                  FlashComparison* result) {
  for (uint32_t i = 0; i < read.size(); ++i) {
    const uint32_t at = address + i;
    // A read that runs past the image, or covers bytes the download leaves alone, adds nothing to
    // the counts.
    if (at >= expected.image.size() || !expected.programmed[at]) continue;
    ++result->compared;
    if (read[i] == expected.image[at]) continue;
    // The post-increment records only the first mismatch: mismatches at 0x10 and then 0x20 leave
    // differing 2 and firstDifference 0x10.
    if (result->differing++ == 0) result->firstDifference = at;
  }
}

Outcome ReadBackVerify(host::CliHost& host, const ExpectedFlash& expected, const std::string& serial, Reporter& out,
                       nlohmann::json* data) {
  (*data)["verify"] = "read-back";
  (*data)["verified_bytes"] = 0;
  // Both refusals come before Initialise, so they leave the target without the reset that the
  // connection's first read causes.
  if (expected.Protected()) {
    return Outcome::Fail(ExitStatus::kUnverifiable,
                         "cannot verify by read-back: the project protects the chip's code from reads");
  }
  if (expected.image.size() > kCodeReadEnd) {
    return Outcome::Fail(ExitStatus::kUnverifiable, "cannot verify by read-back: the driver reads code below " +
                                                        Hex16(kCodeReadEnd) + " only");
  }
  out.Line("read-back: a debugging connection of its own, whose first read resets the target");
  // Shutdown runs even when Initialise fails, so the driver is told to end what it began.
  if (!host.Initialise()) {
    host.Shutdown();
    return Outcome::Fail(ExitStatus::kNoIce, "no ICE for the read-back");
  }
  FlashComparison comparison;
  const Outcome read = ReadAndCompare(host, expected, serial, &comparison);
  // Shutdown comes before the read's result is judged, so the connection is closed on every path
  // past Initialise.
  host.Shutdown();
  if (!read.ok()) return read;
  (*data)["verified_bytes"] = comparison.compared;
  if (expected.outsideFlash != 0) {
    out.Line(std::to_string(expected.outsideFlash) + " byte(s) of the file lie past the chip's flash: not compared");
  }
  if (comparison.differing != 0) {
    (*data)["differing_bytes"] = comparison.differing;
    (*data)["first_difference"] = comparison.firstDifference;
    return Outcome::Fail(ExitStatus::kVerifyMismatch,
                         "verify mismatch: " + std::to_string(comparison.differing) + " of " +
                             std::to_string(comparison.compared) + " byte(s) differ, the first at " +
                             Hex16(comparison.firstDifference));
  }
  out.Line("verified: " + std::to_string(comparison.compared) + " byte(s) read back, identical");
  return Outcome::Ok();
}

}  // namespace morvid::cli
