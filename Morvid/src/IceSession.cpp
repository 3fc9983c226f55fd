#include "IceSession.h"

#include "CoreState.h"
#include "MemoryCache.h"
#include "TargetProfile.h"
#include "kvcomm/KVCommInterface.h"
#include "kvusb/KVDeviceManagerFactory.h"
#include "simice/simice.h"

namespace morvid {

kvcomm::KVCommInterface& IceLink() {
  static kvcomm::KVCommInterface link(kvusb::CreateMassStorageDeviceManager());
  static const bool wired = [] {
    link.SetMemoryCache(&Cache());
    link.SetTargetProfile(&CoreTargetProfile());
    return true;
  }();
  (void)wired;
  return link;
}

uint32_t OpenIce() {
  CoreState& core = Core();
  if (core.iceOpen.load()) return 0;
  kvcomm::KVCommInterface& link = IceLink();
  link.SetTransferMode(5);
  link.SetDefaultScsiIdentity();
  simice::InstallFromEnvironment();
  if (!link.FindDevices()) return 1;
  core.iceOpen.store(true);
  return 0;
}

void CloseIce() {
  CoreState& core = Core();
  if (!core.iceOpen.load()) return;
  kvcomm::KVCommInterface& link = IceLink();
  const int count = link.GetDeviceCount();
  for (int i = 0; i < count; ++i) link.ReleaseIndex(i);
  core.iceOpen.store(false);
}

void Disconnect() {
  Cache().Free();
  CloseIce();
}

}  // namespace morvid
