#include "DriverInit.h"

#include <cstring>

#include "Breakpoints.h"
#include "CoreState.h"
#include "ExtensionMenu.h"
#include "FlashDownload.h"
#include "HostLink.h"
#include "IceSession.h"
#include "MemoryCache.h"
#include "OptionBlock.h"
#include "RegisterPane.h"
#include "kvcomm/KVCommInterface.h"
#include "morvid/platform/system.h"

namespace morvid {
namespace {

constexpr uint8_t kAttributeReadWrite = 6;
constexpr uint8_t kAttributeCode = 3;
constexpr uint8_t kControlDownloadDone = 7;
constexpr char kNoIceText[] = "Programming failed. Device in programming socket does not response.";
constexpr size_t kProjectOptionCapacity = sizeof(MorvidProjectRecord::optionString);

uint32_t FeatureBit(uint16_t code) {
  const uint32_t bit = (code & 0xFF) - 1u;
  return (Core().featureFlags.load() >> bit) & 1u;
}

template <typename T>
void StoreInto(void* argument, T value) {
  if (argument != nullptr) *static_cast<T*>(argument) = value;
}

uint32_t Registration(uint16_t code, void* argument) {
  HostRegistrations& host = Core().host;
  switch (code) {
    case 0x0307:
      StoreInto<MorvidMenuEntry*>(argument, ExtensionMenuTable());
      return 0;
    case 0x0308:
      StoreInto<void (*)()>(argument, &UpdateDialogs);
      return 0;
    case 0x0309:
      host.activeDialogSlot.store(static_cast<void**>(argument));
      return 0;
    case 0x030A:
      host.window.store(argument);
      return 0;
    case 0x030B:
      return 0;
    case 0x030E:
      host.breakpointListHead.store(static_cast<MorvidHostBreakpoint**>(argument));
      return 0;
    case 0x030F:
      host.pcSlot.store(static_cast<uint32_t*>(argument));
      return 0;
    case 0x0311:
      host.messageId.store(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(argument)));
      return 0;
    case 0x0312:
      host.callback.store(reinterpret_cast<MorvidHostCallback>(argument));
      return 0;
    case 0x0313:
      return OpenAndPrepareDownload();
    case 0x0314:
      return ProgramAndVerify();
    default:
      return 0;
  }
}

}  // namespace

uint32_t Initialise() {
  CoreState& core = Core();
  core.terminated.store(false);
  core.closing.store(false);
  core.SetFeature(kFeatureMemoryWhileRunning, true);
  core.SetFeature(kFeatureRegistersWhileRunning, true);
  core.SetFeature(kFeatureAnswer0203, false);
  core.SetFeature(kFeatureAnswer0204, false);
  core.SetFeature(kFeatureAnswer0205, false);
  core.SetFeature(kFeatureAnswer0206, true);
  core.SetFeature(kFeatureAnswer0207, true);
  core.iceOpen.store(false);

  MemoryCache& cache = Cache();
  cache.SetAttributes(SpaceAddress(MORVID_SPACE_IDATA), 0, 0x100, kAttributeReadWrite);
  cache.SetAttributes(SpaceAddress(MORVID_SPACE_XDATA), 0, 0x8000, kAttributeReadWrite);
  cache.SetAttributes(SpaceAddress(MORVID_SPACE_CODE), 0, 0x8000, kAttributeCode);

  if (OpenIce() == 0) InstallRegisterPane();
  const uint32_t result = SlotReset();
  HostService(kServiceCommandLine, "U $\n");
  core.historyCount.store(0);
  return result;
}

uint32_t OpenAndPrepareDownload() {
  // A download starts a new use of the ICE: a debugging run that ended
  // before must not make this call close the connection 0x0314 needs.
  CoreState& core = Core();
  core.terminated.store(false);
  core.closing.store(false);
  if (OpenIce() != 0) {
    // Without an ICE nothing else would tell the user why the download failed.
    HostError(kNoIceText);
    return 1;
  }
  if (ConnectAndErase() != 0) {
    // The connection stays open for the host's next try, unless the ICE no
    // longer answers at all: then the next download has to find it again.
    if (IceLink().SendControlAndWait(kControlDownloadDone) != 1) CloseIce();
    return 1;
  }
  return 0;
}

uint32_t Shutdown() {
  CoreState& core = Core();
  core.closing.store(true);
  core.stopRequest.store(true);
  CloseIce();  // a go still polling the ICE sees its commands fail and returns
  while (core.busyCalls.load() != 0) platform::SleepMs(10);
  core.stopRequest.store(false);
  core.terminated.store(true);
  CloseDialogs();
  Disconnect();
  // The record is the host's; it is written once, at the end of the session
  // it was handed over for, and not kept beyond that.
  if (MorvidProjectRecord* record = core.projectRecord.exchange(nullptr)) {
    Options().FormatOptionString(record->optionString, kProjectOptionCapacity);
  }
  return 0;
}

uint32_t ResetTarget() {
  CoreState& core = Core();
  if (core.terminated.load() || core.host.window.load() == nullptr) return 0;
  IceLink().ResetDevice(false);
  HostService(kServiceCommandLine, "U $\n");
  core.historyCount.store(0);
  return 0;
}

uint32_t InitDispatch(uint16_t code, void* argument) {
  switch (code >> 8) {
    case 0x01:
      return Initialise();
    case 0x02:
      return (code & 0xFF) >= 1 && (code & 0xFF) <= 7 ? FeatureBit(code) : 0;
    case 0x03:
      return Registration(code, argument);
    case 0x04:
      if (code == 0x040C) return Shutdown();
      if (code == 0x040D) return ResetTarget();
      return 0;
    default:
      return 0;
  }
}

}  // namespace morvid
