// What the ICE link reads of the core: the selected chip, its flags, the
// download options and the program image's checksum.
#pragma once
#include <atomic>

#include "kvcomm/IceLinkServices.h"

namespace morvid {

class CoreProfile final : public kvcomm::ITargetProfile {
 public:
  int32_t ChipType() const override;
  bool VerifyPramFlag() const override;
  bool Mtp16kFlag() const override;
  uint32_t DownloadOptions() const override;
  uint16_t ImageChecksum() const override { return imageChecksum_.load(); }
  void SetImageChecksum(uint16_t value) override { imageChecksum_.store(value); }

 private:
  std::atomic<uint16_t> imageChecksum_{0};
};

CoreProfile& CoreTargetProfile();

}  // namespace morvid
