// What the driver core hands the ICE link, so that the link depends on no
// part of the core: the selected chip's profile and the chip-type list of the
// tool configuration. Nothing here calls back into the core's other parts:
// what the link fetches goes up as results (see SectorFetch).
#pragma once
#include <cstdint>
#include <functional>

namespace kvcomm {

// The selected chip and the options the link consults. Read on every use, so
// the core's later changes are seen at once.
class ITargetProfile {
 public:
  virtual ~ITargetProfile() = default;
  virtual int32_t ChipType() const = 0;  // 0-15
  virtual bool VerifyPramFlag() const = 0;
  virtual bool Mtp16kFlag() const = 0;
  virtual uint32_t DownloadOptions() const = 0;
  virtual uint16_t ImageChecksum() const = 0;
  virtual void SetImageChecksum(uint16_t value) = 0;
};

// A plain profile: the default when the core has set none, and handy for tools.
class TargetProfileValues final : public ITargetProfile {
 public:
  int32_t chipType = 0;
  bool verifyPram = false;
  bool mtp16k = false;
  uint32_t downloadOptions = 0x700;
  uint16_t imageChecksum = 0;

  int32_t ChipType() const override { return chipType; }
  bool VerifyPramFlag() const override { return verifyPram; }
  bool Mtp16kFlag() const override { return mtp16k; }
  uint32_t DownloadOptions() const override { return downloadOptions; }
  uint16_t ImageChecksum() const override { return imageChecksum; }
  void SetImageChecksum(uint16_t value) override { imageChecksum = value; }
};

// Chip-type code at a position of the tool configuration's chip-type list.
using ChipTypeLookup = std::function<int32_t(int32_t index)>;

}  // namespace kvcomm
