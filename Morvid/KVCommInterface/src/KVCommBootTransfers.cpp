// Boot-loader transfers of the boot-script steps: register lists, jumps, code
// files written (and read back) in runs of up to 16 sectors, reads to a file,
// and raw command blocks.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "kvcomm/ByteOrder.h"
#include "kvcomm/KVCommInterface.h"
#include "morvid/platform/filesystem.h"
#include "scriptparser/ConfigAccess.h"

namespace kvcomm {
namespace {

// A boot-loader transfer moves at most 16 sectors, 16 × 512 = 8192 bytes, and every transfer
// buffer here has that size.
constexpr uint32_t kBootSectorsPerTransfer = 16;
constexpr uint32_t kBootTransferBytes = kBootSectorsPerTransfer * kSectorSize;
constexpr uint32_t kRegisterValueBytes = 4;
// ReadBlock takes its chip-type code from this list position, whatever the transfer mode.
constexpr int32_t kReadBlockChipTypeIndex = 3;
constexpr int32_t kFirmwareFileKind = 5;  // written with the ICE-firmware opcode, first sector last
// The boot loader's answer for a read it completed with a warning: counts as success.
constexpr KVResult kBootReadAccepted = 0x8009;
constexpr char kCompareDumpName[] = "/Zuvo_RWCmpErrLog.bin";

// Rounds up to whole sectors: 512 bytes give 1, 513 give 2, and 0 gives 0.
uint32_t SectorsFor(uint32_t bytes) { return (bytes + kSectorSize - 1) / kSectorSize; }

// Per-sector address step: modes 3, 5 and 6 advance the address by 512 per sector, and every other
// mode advances it by 1.
uint32_t ReadAddressUnit(int32_t mode) { return (mode == 3 || mode == 5 || mode == 6) ? kSectorSize : 1; }
// The same rule for code-file writes, keyed by the step's kind.
uint32_t WriteFileAddressUnit(int32_t kind) { return (kind == 3 || kind == 5) ? kSectorSize : 1; }

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// -1 for a character that is no hexadecimal digit.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Returns false when the seek fails or the read is short, so a file shorter than expected counts
// as a failure.
bool ReadFileAt(std::FILE* file, uint32_t offset, uint8_t* out, uint32_t bytes) {
  return std::fseek(file, static_cast<long>(offset), SEEK_SET) == 0 && std::fread(out, 1, bytes, file) == bytes;
}

}  // namespace

// Without an injected lookup the tool configuration's chip-type list answers.
int32_t KVCommInterface::ChipTypeAt(int32_t index) const {
  return chipTypeLookup_ ? chipTypeLookup_(index) : ::GetChipTypeAt(index);
}

// A path set on the link wins; otherwise the log folder is asked on each call.
std::string KVCommInterface::CompareDumpPath() const {
  if (!compareDumpPath_.empty()) return compareDumpPath_;
  return LogDirectory() + kCompareDumpName;
}

KVResult KVCommInterface::WriteRegisterList(const BootTransferStep& step) {
  // A count the arrays cannot back is a malformed step: nothing is written
  // rather than part of the list.
  const std::size_t count = step.registerCount;
  if (count > kMaxBootRegisters || count > step.registerAddresses.size() || count > step.registerValues.size()) {
    return kvusb::kResultInvalidArgument;
  }
  for (std::size_t j = 0; j < count; ++j) {
    // One FD 2A write per register, with the register address in bytes 2..5 and four data bytes.
    const IceCdb cdb = IceCdbBuilder(opcode::kFirmware, subop::kSectorWrite).Address(step.registerAddresses[j]).Build();
    uint8_t value[kRegisterValueBytes];
    StoreBe32(value, step.registerValues[j]);
    // The first failed exchange returns, and registers written before it stay written.
    const KVResult result = Execute(cdb, kvusb::kDirectionOut, value, sizeof value, kCommandTimeoutSeconds);
    if (result != kvusb::kResultOk) return result;
  }
  return kvusb::kResultOk;
}

// FF FF with the target address and no data phase.
KVResult KVCommInterface::JumpTo(uint32_t address) {
  const IceCdb cdb = IceCdbBuilder(opcode::kBootLoader, subop::kEntryOrJump).Address(address).Build();
  return Execute(cdb, kvusb::kDirectionOut, nullptr, 0, kCommandTimeoutSeconds);
}

KVResult KVCommInterface::SendRawCdb(const BootTransferStep& step) {
  // A step that names a code file sends nothing and counts as success.
  if (!step.codeFile.empty()) return kvusb::kResultOk;
  // Hexadecimal byte pairs at every third character; the separator between
  // pairs is not looked at. Pairs beyond the block's 16 bytes are ignored; a
  // pair that is not hexadecimal refuses the whole command.
  constexpr std::size_t kPairStride = 3;
  // A plain IceCdb, not the builder: bytes the text does not give stay 0, the signature bytes
  // included.
  IceCdb cdb;
  const std::string& text = step.commandId;
  // "FF 2A 00" has 8 characters, so (8 + 1) / 3 = 3 pairs at offsets 0, 3 and 6; the +1 admits
  // text without a trailing separator.
  const std::size_t pairs = std::min<std::size_t>((text.size() + 1) / kPairStride, kIceCdbLength);
  for (std::size_t i = 0; i < pairs; ++i) {
    const std::size_t at = i * kPairStride;
    if (at + 1 >= text.size()) return kvusb::kResultInvalidArgument;
    const int high = HexValue(text[at]);
    const int low = HexValue(text[at + 1]);
    if (high < 0 || low < 0) return kvusb::kResultInvalidArgument;
    cdb.bytes[i] = static_cast<uint8_t>(high * 16 + low);
  }
  return Execute(cdb, kvusb::kDirectionOut, nullptr, 0, kCommandTimeoutSeconds);
}

KVResult KVCommInterface::ReadBootSectors(uint32_t address, uint8_t chipTypeCode, uint32_t sectors,
                                          uint8_t* buffer) {
  // Byte 7 is 0 and byte 8 holds the sector count, so `sectors` must fit in a byte; callers pass
  // at most 16.
  const IceCdb cdb = IceCdbBuilder(opcode::kBootLoader, subop::kSectorRead)
                         .Address(address)
                         .TypeOrCode(chipTypeCode)
                         .Param(0)
                         .ParamLow(static_cast<uint8_t>(sectors))
                         .Build();
  // The whole 8192 bytes are cleared even for a shorter read, so `buffer` must always hold a full
  // transfer.
  std::memset(buffer, 0, kBootTransferBytes);
  return Execute(cdb, kvusb::kDirectionIn, buffer, sectors * kSectorSize, kSectorTimeoutSeconds);
}

KVResult KVCommInterface::ReadBlock(uint32_t address, uint8_t* buffer, uint32_t length) {
  return ReadBlockInUnits(address, buffer, length, ReadAddressUnit(transferMode_));
}

KVResult KVCommInterface::ReadBlockInUnits(uint32_t address, uint8_t* buffer, uint32_t length,
                                           uint32_t addressUnit) {
  // A null buffer or a zero length is refused before anything is sent.
  if (buffer == nullptr || length == 0) return kvusb::kResultInvalidArgument;
  // The ICE always sends whole sectors; they land here and only the requested
  // bytes reach the caller's buffer.
  std::unique_ptr<uint8_t[]> sectorsIn(new (std::nothrow) uint8_t[kBootTransferBytes]);
  if (!sectorsIn) return kvusb::kResultOsFailure;
  const uint8_t chipTypeCode = static_cast<uint8_t>(ChipTypeAt(kReadBlockChipTypeIndex));
  uint32_t done = 0;
  while (done < length) {
    const uint32_t left = length - done;
    // Reading 10000 bytes in mode 3 takes 16 sectors (8192 bytes) and then SectorsFor(1808) = 4
    // sectors, of which only 1808 bytes are copied.
    const uint32_t sectors = std::min(kBootSectorsPerTransfer, SectorsFor(left));
    const KVResult result = ReadBootSectors(address, chipTypeCode, sectors, sectorsIn.get());
    // kBootReadAccepted counts as success here. Any other non-zero result ends the read, leaving
    // the bytes read so far in `buffer`.
    if (result != kvusb::kResultOk && result != kBootReadAccepted) return result;
    const uint32_t bytes = std::min(sectors * kSectorSize, left);
    std::memcpy(buffer + done, sectorsIn.get(), bytes);
    done += bytes;
    // A full transfer advances the address by 8192 with unit 512, or by 16 with unit 1.
    address += sectors * addressUnit;
  }
  return kvusb::kResultOk;
}

KVResult KVCommInterface::VerifyBlock(uint32_t address, const uint8_t* expected, uint8_t* scratch, uint32_t length) {
  return VerifyBlockInUnits(address, expected, scratch, length, ReadAddressUnit(transferMode_));
}

KVResult KVCommInterface::VerifyBlockInUnits(uint32_t address, const uint8_t* expected, uint8_t* scratch,
                                             uint32_t length, uint32_t addressUnit) {
  // `scratch` must hold `length` bytes and ends up holding the read-back.
  std::memset(scratch, 0, length);
  const KVResult result = ReadBlockInUnits(address, scratch, length, addressUnit);
  if (result != kvusb::kResultOk) return result;
  // A match returns at once and does not touch the dump file.
  if (std::memcmp(expected, scratch, length) == 0) return kvusb::kResultOk;

  const std::string dumpPath = CompareDumpPath();
  std::FILE* dump = morvid::platform::OpenFile(dumpPath.c_str(), "wb");
  if (dump == nullptr) return kvusb::kResultOsFailure;
  const bool written = std::fwrite(scratch, 1, length, dump) == length;
  const bool closed = std::fclose(dump) == 0;
  // kResultReadBackDiffers is returned only once the dump is fully written and closed; a failed
  // write or close gives kResultOsFailure.
  return written && closed ? kvusb::kResultReadBackDiffers : kvusb::kResultOsFailure;
}

KVResult KVCommInterface::WriteCodeFile(const BootTransferStep& step) {
  if (step.codeFile.empty()) return kvusb::kResultInvalidArgument;
  const int32_t kind = step.chipTypeIndex;
  // The kind becomes the transfer mode. Later ReadBlock and VerifyBlock calls use its address
  // step, and ReadToFile also uses its chip-type position.
  transferMode_ = kind;

  FilePtr file(morvid::platform::OpenFile(step.codeFile.c_str(), "rb"));
  if (!file) return kvusb::kResultOsFailure;
  // The size comes from seeking to the end; a failed seek, a failed ftell or an empty file gives
  // kResultOsFailure.
  if (std::fseek(file.get(), 0, SEEK_END) != 0) return kvusb::kResultOsFailure;
  const long endOffset = std::ftell(file.get());
  if (endOffset <= 0) return kvusb::kResultOsFailure;
  const uint32_t fileSize = static_cast<uint32_t>(endOffset);

  // The second half receives the read-back when verification is on.
  const uint32_t bufferSize = step.readBackVerify ? 2 * kBootTransferBytes : kBootTransferBytes;
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[bufferSize]);
  if (!buffer) return kvusb::kResultOsFailure;

  // Only kind 5 is written with the FD opcode; every other kind uses the boot loader's FF.
  const uint8_t opcodeByte = kind == kFirmwareFileKind ? opcode::kFirmware : opcode::kBootLoader;
  const uint8_t chipTypeCode = static_cast<uint8_t>(ChipTypeAt(kind));
  // Every block carries the whole file's sector count in bytes 10..13, not the block's own count.
  const uint32_t totalSectors = SectorsFor(fileSize);
  const uint32_t unit = WriteFileAddressUnit(kind);

  // Writes `bytesLeft` file bytes from `fileOffset` to `address` onward, in blocks of up to 16
  // sectors. It serves both the main pass and the deferred first sector.
  auto writeRun = [&](uint32_t fileOffset, uint32_t address, uint32_t bytesLeft) -> KVResult {
    while (bytesLeft > 0) {
      const uint32_t sectors = std::min(kBootSectorsPerTransfer, SectorsFor(bytesLeft));
      const uint32_t bytes = std::min(sectors * kSectorSize, bytesLeft);
      // Cleared first so that a last partial sector goes out padded with zeros.
      std::memset(buffer.get(), 0, kBootTransferBytes);
      if (!ReadFileAt(file.get(), fileOffset, buffer.get(), bytes)) return kvusb::kResultOsFailure;
      const IceCdb cdb = IceCdbBuilder(opcodeByte, subop::kSectorWrite)
                             .Address(address)
                             .TypeOrCode(chipTypeCode)
                             .Param(0)
                             .ParamLow(static_cast<uint8_t>(sectors))
                             .TotalSectors(totalSectors)
                             .Build();
      const KVResult result =
          Execute(cdb, kvusb::kDirectionOut, buffer.get(), sectors * kSectorSize, kSectorTimeoutSeconds);
      if (result != kvusb::kResultOk) return result;
      fileOffset += bytes;
      bytesLeft -= bytes;
      address += sectors * unit;
    }
    return kvusb::kResultOk;
  };

  // The firmware's first sector goes last, once everything after it is in place.
  const bool deferFirstSector = kind == kFirmwareFileKind && fileSize > kSectorSize;
  const uint32_t passOffset = deferFirstSector ? kSectorSize : 0;
  const uint32_t passAddress = step.address + (deferFirstSector ? unit : 0);
  KVResult result = writeRun(passOffset, passAddress, fileSize - passOffset);
  if (result != kvusb::kResultOk) return result;

  // The read-back walks the addresses the write used.
  if (step.readBackVerify) {
    uint32_t offset = passOffset;
    uint32_t address = passAddress;
    while (offset < fileSize) {
      const uint32_t bytes = std::min(kBootTransferBytes, fileSize - offset);
      if (!ReadFileAt(file.get(), offset, buffer.get(), bytes)) return kvusb::kResultOsFailure;
      // The file chunk sits in the buffer's first half and the read-back goes to the second half,
      // which exists only when readBackVerify doubled the allocation.
      result = VerifyBlockInUnits(address, buffer.get(), buffer.get() + kBootTransferBytes, bytes, unit);
      if (result != kvusb::kResultOk) return result;
      offset += bytes;
      address += SectorsFor(bytes) * unit;
    }
  }

  // The deferred sector goes out after the read-back, which covers only the pass from passOffset
  // onward.
  if (deferFirstSector) return writeRun(0, step.address, kSectorSize);
  return kvusb::kResultOk;
}

KVResult KVCommInterface::ReadToFile(const BootTransferStep& step) {
  // An empty file name or a zero length is refused before the file is opened.
  if (step.codeFile.empty() || step.length == 0) return kvusb::kResultInvalidArgument;
  // Opened with "wb", so an existing file is truncated even when a read then fails.
  FilePtr file(morvid::platform::OpenFile(step.codeFile.c_str(), "wb"));
  if (!file) return kvusb::kResultOsFailure;
  std::unique_ptr<uint8_t[]> sectorsIn(new (std::nothrow) uint8_t[kBootTransferBytes]);
  if (!sectorsIn) return kvusb::kResultOsFailure;

  // Both the chip-type code and the address step follow the current transferMode_, for example the
  // kind of the last WriteCodeFile.
  const uint8_t chipTypeCode = static_cast<uint8_t>(ChipTypeAt(transferMode_));
  const uint32_t unit = ReadAddressUnit(transferMode_);
  uint32_t address = step.address;
  uint32_t left = step.length;
  while (left > 0) {
    const uint32_t sectors = std::min(kBootSectorsPerTransfer, SectorsFor(left));
    const KVResult result = ReadBootSectors(address, chipTypeCode, sectors, sectorsIn.get());
    // Unlike ReadBlockInUnits, kBootReadAccepted also stops the read here; bytes already written
    // stay in the file.
    if (result != kvusb::kResultOk) return result;
    const uint32_t bytes = std::min(sectors * kSectorSize, left);
    if (std::fwrite(sectorsIn.get(), 1, bytes, file.get()) != bytes) return kvusb::kResultOsFailure;
    left -= bytes;
    address += sectors * unit;
  }
  // Released from FilePtr so that the close's result can be checked without a second close.
  if (std::fclose(file.release()) != 0) return kvusb::kResultOsFailure;
  return kvusb::kResultOk;
}

}  // namespace kvcomm
