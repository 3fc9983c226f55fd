/*
 * CoreProfile answers the ICE link's profile queries: chip type and flags go to the chip
 * catalogue, download options to the option block. CoreTargetProfile hands out one function-local
 * static instance.
 */
#include "TargetProfile.h"

#include "OptionBlock.h"
#include "chipconfig/ChipCatalogue.h"

namespace morvid {

int32_t CoreProfile::ChipType() const { return chipconfig::ChipType(); }
bool CoreProfile::VerifyPramFlag() const { return chipconfig::VerifyPramFlag(); }
bool CoreProfile::Mtp16kFlag() const { return chipconfig::Mtp16kFlag(); }
uint32_t CoreProfile::DownloadOptions() const { return Options().DownloadOptions(); }

CoreProfile& CoreTargetProfile() {
  static CoreProfile profile;
  return profile;
}

}  // namespace morvid
