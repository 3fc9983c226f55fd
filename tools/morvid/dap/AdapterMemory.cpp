// Memory and code for the client's memory and disassembly views. A memory
// reference names a space and an address, "xdata:0x0010" (a bare number is
// code, as the call stack's instruction pointers are); reads go through the
// stop's memory, writes straight to the target (code is refused: the flash
// is programmed by a download).
#include <algorithm>
#include <filesystem>

#include "args/Parsing.h"
#include "dap/Base64.h"
#include "dap/DebugAdapter.h"
#include "hostlink/MemorySpaces.h"

namespace morvid::dap {
namespace {

using Json = nlohmann::json;

// A single read never asks for more than 64 KiB, the whole of an 8051 address space.
constexpr int64_t kMaxRead = 0x10000;
// Disassembly before an address starts this far back when no function
// start is known: 8051 instructions are 1 to 3 bytes.
constexpr int64_t kLongestInstruction = 3;

// The digit count is a minimum width; the buffer holds "0x", eight hex digits and the terminator.
std::string Hex(uint32_t value, int digits) {
  char text[12];
  std::snprintf(text, sizeof text, "0x%0*x", digits, value);
  return text;
}

// "SPACE:ADDR" or "ADDR" (code).
bool ParseReference(const std::string& text, uint8_t* space, uint32_t* address, std::string* error) {
  // The space is set to code before the prefix is looked at, so "0x0200" means code 0x0200 and
  // "xdata:0x0010" means xdata 0x0010. Addresses above 0xFFFF are refused.
  const std::size_t colon = text.find(':');
  std::string number = text;
  *space = cdebug::kSpaceCode;
  if (colon != std::string::npos) {
    if (!host::ParseSpace(text.substr(0, colon), space)) {
      *error = "unknown memory space in '" + text + "' (code, data, idata, xdata, pdata)";
      return false;
    }
    number = text.substr(colon + 1);
  }
  if (!cli::ParseNumber(number, address) || *address > 0xFFFF) {
    *error = "bad memory reference '" + text + "' (SPACE:ADDR, e.g. xdata:0x0010)";
    return false;
  }
  return true;
}

}  // namespace

void DebugAdapter::ReadMemory(const Request& r) {
  if (!Ready(r)) return;
  uint8_t space = 0;
  uint32_t base = 0;
  std::string error;
  if (!ParseReference(r.arguments["memoryReference"].get<std::string>(), &space, &base, &error)) {
    channel_.Fail(r, "readMemory: " + error);
    return;
  }
  // The offset may be negative, and the start is checked only after it is added.
  const int64_t start = static_cast<int64_t>(base) + r.arguments.value("offset", int64_t{0});
  const int64_t count = std::min(r.arguments["count"].get<int64_t>(), kMaxRead);
  if (start < 0 || start > 0xFFFF || count < 0) {
    channel_.Fail(r, "readMemory: the range starts outside the space");
    return;
  }
  // The length is cut at the end of the space: a start of 0xFFF0 with a count of 0x40 gives 0x10.
  auto length = static_cast<uint32_t>(std::min<int64_t>(count, 0x10000 - start));
  // Only the part the driver reaches is read (a memory view scrolls past
  // the end of a window); the rest is reported unreadable.
  std::string reach;
  uint32_t reachable = 0;
  // A binary search finds the longest length from start that CheckReach accepts, in at most 17
  // checks for 64 KiB. When no length passes, reachable stays 0 and the full length is kept for
  // the read below.
  for (uint32_t low = 1, high = length; low <= high;) {
    const uint32_t middle = low + (high - low) / 2;
    if (host::CheckReach(space, static_cast<uint32_t>(start), middle, false, session_->CodeBytes(), &reach)) {
      reachable = middle;
      low = middle + 1;
    } else {
      high = middle - 1;
    }
  }
  if (reachable != 0) length = reachable;
  Json body = {{"address", Hex(static_cast<uint32_t>(start), 4)}};
  // Length 0 arises only when count is 0; the answer then carries only the address.
  if (length == 0) {
    channel_.Respond(r, body);
    return;
  }
  std::vector<uint8_t> bytes;
  std::string why;
  if (!memory_->Read(space, static_cast<uint16_t>(start), length, &bytes, &why)) {
    // A read that failed because the link ended fails the request and ends the session, rather
    // than reporting bytes unreadable.
    if (host_->Ended()) {
      channel_.Fail(r, "readMemory: the ICE link is lost");
      Lost("the driver ended debugging");
      return;
    }
    // Nothing invented: the whole range is reported unreadable, and why.
    body["unreadableBytes"] = count;
    channel_.Output("readMemory " + std::string(host::SpaceName(space)) + ":" + Hex(static_cast<uint32_t>(start), 4) +
                    ": " + why + "\n");
    channel_.Respond(r, body);
    return;
  }
  body["data"] = EncodeBase64(bytes);
  // What lies past the reachable part or the end of the space is counted as unreadable: count 0x40
  // with length 0x10 gives 0x30.
  if (count > static_cast<int64_t>(length)) body["unreadableBytes"] = count - static_cast<int64_t>(length);
  channel_.Respond(r, body);
}

void DebugAdapter::WriteMemory(const Request& r) {
  if (!Ready(r)) return;
  uint8_t space = 0;
  uint32_t base = 0;
  std::string error;
  if (!ParseReference(r.arguments["memoryReference"].get<std::string>(), &space, &base, &error)) {
    channel_.Fail(r, "writeMemory: " + error);
    return;
  }
  const std::optional<std::vector<uint8_t>> bytes = DecodeBase64(r.arguments["data"].get<std::string>());
  if (!bytes) {
    channel_.Fail(r, "writeMemory: \"data\" is not base64");
    return;
  }
  const int64_t start = static_cast<int64_t>(base) + r.arguments.value("offset", int64_t{0});
  // The whole write must fit the space: four bytes at 0xFFFE are refused, while two bytes are
  // accepted.
  if (start < 0 || start + static_cast<int64_t>(bytes->size()) > 0x10000) {
    channel_.Fail(r, "writeMemory: the range lies outside the space");
    return;
  }
  std::string why;
  // Empty data writes nothing but still succeeds and sends the invalidated event below.
  if (!bytes->empty() && !memory_->Write(space, static_cast<uint16_t>(start), *bytes, &why)) {
    channel_.Fail(r, "writeMemory: " + why);
    if (host_->Ended()) Lost("the driver ended debugging");
    return;
  }
  // nodes_ and pane_ are dropped after a successful write and before the response.
  nodes_.clear();
  pane_.reset();
  channel_.Respond(r, {{"bytesWritten", bytes->size()}});
  // Values shown before the write are stale.
  channel_.Event("invalidated", {{"areas", Json::array({"variables"})}, {"threadId", 1}});
}

void DebugAdapter::Disassemble(const Request& r) {
  if (!Ready(r)) return;
  uint8_t space = 0;
  uint32_t reference = 0;
  std::string error;
  if (!ParseReference(r.arguments["memoryReference"].get<std::string>(), &space, &reference, &error) ||
      space != cdebug::kSpaceCode) {
    channel_.Fail(r, "disassemble: " + (error.empty() ? "the reference is not in code" : error));
    return;
  }
  const int64_t base = static_cast<int64_t>(reference) + r.arguments.value("offset", int64_t{0});
  const int64_t skip = r.arguments.value("instructionOffset", int64_t{0});
  // Counts are clamped to 0..4096 instructions.
  const int64_t count = std::clamp<int64_t>(r.arguments["instructionCount"].get<int64_t>(), 0, 4096);
  const bool names = r.arguments.value("resolveSymbols", true);
  const sdccsymbols::Program* symbols = session_->Symbols();

  // The addresses of instructions before `base`: decoded forward from a
  // function start (or far enough back), so that they end on `base`.
  std::vector<int64_t> before;
  if (skip < 0 && base > 0) {
    // Starts at least three bytes back for each instruction asked before base: base 0x0100 with
    // instructionOffset -4 starts at 0x00F4, or earlier at the start of the function containing
    // that address.
    int64_t anchor = std::max<int64_t>(0, base + skip * kLongestInstruction);
    if (symbols != nullptr) {
      if (const sdccsymbols::Function* function = symbols->FunctionAt(static_cast<uint16_t>(anchor))) {
        anchor = std::min<int64_t>(anchor, *function->start);
      }
    }
    for (int64_t at = anchor; at < base;) {
      const std::optional<core8051::Instruction> instruction = Code().At(static_cast<uint16_t>(at));
      if (!instruction) break;
      // An instruction that would run past base ends the list, so every address in `before` starts
      // an instruction that ends at or before base.
      if (at + instruction->length > base) break;  // out of step with base: keep what fits
      before.push_back(at);
      at += instruction->length;
    }
  }
  std::vector<int64_t> addresses;  // -1: no instruction there
  // A negative offset counts back from the end of `before`: with three entries and an offset of
  // -5, two -1 placeholders come first, then the three addresses.
  for (int64_t i = skip; i < 0 && static_cast<int64_t>(addresses.size()) < count; ++i) {
    const int64_t from = static_cast<int64_t>(before.size()) + i;
    addresses.push_back(from >= 0 ? before[static_cast<std::size_t>(from)] : -1);
  }
  int64_t at = base;
  // A positive offset steps forward from base one instruction at a time; a byte that does not
  // decode counts as one.
  for (int64_t i = 0; i < std::max<int64_t>(skip, 0) && at <= 0xFFFF; ++i) {
    const std::optional<core8051::Instruction> instruction = Code().At(static_cast<uint16_t>(at));
    at += instruction ? instruction->length : 1;
  }
  // Past 0xFFFF the list is padded with -1 until it holds `count` entries.
  while (static_cast<int64_t>(addresses.size()) < count) {
    if (at < 0 || at > 0xFFFF) {
      addresses.push_back(-1);
      continue;
    }
    addresses.push_back(at);
    const std::optional<core8051::Instruction> instruction = Code().At(static_cast<uint16_t>(at));
    at += instruction ? instruction->length : 1;
  }

  Json list = Json::array();
  std::string lastFile;
  uint32_t lastLine = 0;
  for (int64_t address : addresses) {
    const std::optional<core8051::Instruction> instruction =
        address >= 0 ? Code().At(static_cast<uint16_t>(address)) : std::nullopt;
    Json entry = {{"address", Hex(static_cast<uint32_t>(std::max<int64_t>(address, 0)), 4)}};
    if (!instruction) {
      entry["instruction"] = "??";
      entry["presentationHint"] = "invalid";
      list.push_back(entry);
      continue;
    }
    std::string bytes;
    for (uint8_t b = 0; b < instruction->length; ++b) {
      char hex[4];
      std::snprintf(hex, sizeof hex, b == 0 ? "%02x" : " %02x", instruction->bytes[b]);
      bytes += hex;
    }
    entry["instructionBytes"] = bytes;
    entry["instruction"] = instruction->text;
    if (symbols != nullptr) {
      const sdccsymbols::Function* function = symbols->FunctionAt(static_cast<uint16_t>(address));
      // The symbol is given only on the instruction at the function's own start address.
      if (names && function != nullptr && function->start && *function->start == address) {
        entry["symbol"] = function->name;
      }
      if (const auto line = symbols->LineAt(static_cast<uint16_t>(address))) {
        // The location is repeated only when the file or line changes from the previous
        // instruction, while "line" is set on every instruction that has one.
        if (line->file != lastFile || line->line != lastLine) {
          const std::string path = SourcePath(line->file);
          entry["location"] = {{"name", std::filesystem::path(line->file).filename().string()}};
          if (!path.empty()) entry["location"]["path"] = path;
        }
        entry["line"] = linesStartAt1_ ? line->line : line->line - 1;
        lastFile = line->file;
        lastLine = line->line;
      }
    }
    list.push_back(entry);
  }
  // The link is checked once, after all decoding, and a lost link fails the whole request.
  if (host_->Ended()) {
    channel_.Fail(r, "disassemble: the ICE link is lost");
    Lost("the driver ended debugging");
    return;
  }
  channel_.Respond(r, {{"instructions", list}});
}

}  // namespace morvid::dap
