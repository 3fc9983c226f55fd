/*
 * Maps space names to the driver's space bytes through one table. CheckReach tests a request
 * against the fixed reach of each space and builds a message naming both the request and the
 * space's limits.
 */
#include "hostlink/MemorySpaces.h"

#include <cstdio>

#include "morvid_records.h"

namespace morvid::host {
namespace {

// The table shared by ParseSpace and SpaceName, searched linearly with the first match winning.
constexpr MemorySpace kSpaces[] = {
    {"code", MORVID_SPACE_CODE},   {"data", MORVID_SPACE_DATA},   {"idata", MORVID_SPACE_IDATA},
    {"xdata", MORVID_SPACE_XDATA}, {"pdata", MORVID_SPACE_PDATA},
};

constexpr uint32_t kInternalBytes = 0x100;  // data (RAM and SFRs), idata
constexpr uint32_t kPageBytes = 0x100;      // pdata: one page of external data
// The two windows of external data the driver transfers.
struct Window {
  uint32_t begin, end;
};
// Half-open ranges, covering 0x0000-0x0fff and 0x4000-0x40ff.
constexpr Window kXdataWindows[] = {{0x0000, 0x1000}, {0x4000, 0x4100}};

std::string Hex(uint32_t value, int digits) {
  char text[16];
  // Pads to `digits` with zeros; wider values print in full. Hex(5, 2) gives 0x05 and Hex(0x8000,
  // 4) gives 0x8000.
  std::snprintf(text, sizeof text, "0x%0*x", digits, value);
  return text;
}

// Takes a half-open end and prints the last byte, so Span(0, 0x100, 2) gives 0x00-0xff.
std::string Span(uint32_t begin, uint32_t end, int digits) { return Hex(begin, digits) + "-" + Hex(end - 1, digits); }

std::string Request(uint8_t space, uint32_t address, uint32_t length) {
  return std::string(SpaceName(space)) + ":" + Hex(address, 4) + " with " + std::to_string(length) + " byte(s)";
}

// The length is compared with end - address only after address < end holds, so the subtraction
// cannot wrap and no address + length sum can overflow. For example, address 0xf0 with length 0x20
// in data leaves 0x10 bytes and is refused. A zero length at a valid address passes.
bool Inside(uint32_t address, uint32_t length, uint32_t begin, uint32_t end) {
  return address >= begin && address < end && length <= end - address;
}

}  // namespace

bool ParseSpace(const std::string& name, uint8_t* space) {
  for (const MemorySpace& s : kSpaces) {
    if (name == s.name) {
      *space = s.space;
      return true;
    }
  }
  return false;
}

const char* SpaceName(uint8_t space) {
  for (const MemorySpace& s : kSpaces) {
    if (s.space == space) return s.name;
  }
  // A space byte missing from the table shows as "?" in messages.
  return "?";
}

bool CheckReach(uint8_t space, uint32_t address, uint32_t length, bool write, uint32_t codeBytes, std::string* error) {
  const std::string request = Request(space, address, length);
  switch (space) {
    case MORVID_SPACE_CODE:
      if (write) {
        *error = "code cannot be written here: the flash is programmed by download (morvid download FILE.hex)";
        return false;
      }
      // The code limit is the codeBytes the caller passes, not kMappedCodeBytes.
      if (Inside(address, length, 0, codeBytes)) return true;
      *error = request + " runs past the end of code, which holds " + Span(0, codeBytes, 4);
      return false;
    case MORVID_SPACE_DATA:
      if (Inside(address, length, 0, kInternalBytes)) return true;
      *error = request + " runs past the end of data, which holds " + Span(0, kInternalBytes, 2) +
               " (RAM 0x00-0x7f, special function registers 0x80-0xff)";
      return false;
    case MORVID_SPACE_IDATA:
      if (Inside(address, length, 0, kInternalBytes)) return true;
      *error = request + " runs past the end of idata, which holds " + Span(0, kInternalBytes, 2);
      return false;
    case MORVID_SPACE_PDATA:
      if (write) {
        *error = "pdata is read-only through the driver: write the same bytes as xdata:0x00NN";
        return false;
      }
      if (Inside(address, length, 0, kPageBytes)) return true;
      *error = request + " runs past the end of pdata, which holds " + Span(0, kPageBytes, 2);
      return false;
    case MORVID_SPACE_XDATA:
      // A range must fit wholly inside one window. A range that crosses the gap or spans both
      // windows is refused.
      for (const Window& w : kXdataWindows) {
        if (Inside(address, length, w.begin, w.end)) return true;
      }
      *error = request + " is not inside the external data the driver reaches: " +
               Span(kXdataWindows[0].begin, kXdataWindows[0].end, 4) + " or " +
               Span(kXdataWindows[1].begin, kXdataWindows[1].end, 4) + ", one range within one of them";
      return false;
    default:
      *error = "unknown memory space";
      return false;
  }
}

}  // namespace morvid::host
