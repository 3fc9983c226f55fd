/*
 * Owns the single ICE link and opens and closes the connection. The core's IceOpen flag guards
 * both calls, so a repeated open or close does nothing. The link is built on first use and given
 * the core's target profile once. Disconnect drops the memory cache before it releases the
 * devices.
 */
#include "IceSession.h"

#include "CoreState.h"
#include "HostLink.h"
#include "MemoryCache.h"
#include "TargetProfile.h"
#include "kvcomm/KVCommInterface.h"
#include "kvusb/KVDeviceManagerFactory.h"
#include "simice/simice.h"

namespace morvid {

kvcomm::KVCommInterface& IceLink() {
  static kvcomm::KVCommInterface link(kvusb::CreateMassStorageDeviceManager());
  // A function-local static initializer runs once, so the profile is attached only on the first
  // call.
  static const bool wired = [] {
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
  // Simulated ICEs asked for by MORVID_SIM join the enumeration; a malformed
  // request is shown to the user rather than ignored.
  const simice::InstallResult simulated = simice::InstallFromEnvironment();
  if (!simulated.ok) HostError(simulated.error.c_str());
  if (!link.FindDevices()) return 1;
  // IceOpen is set only after devices were found, so a failed open can be retried.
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
