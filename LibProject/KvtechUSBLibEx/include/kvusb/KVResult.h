// Result codes of the ICE link and the USB transport (32-bit, 0 = success).
// These are the only codes that cross from the transport to the ICE link; the
// OS error and the SCSI sense live in the device (GetLastOsError,
// GetLastSense), and the driver core converts a result to a host status once.
#pragma once
#include <cstdint>

namespace kvusb {

using KVResult = uint32_t;

enum : KVResult {
  kResultOk = 0,
  kResultOsFailure = 1,         // the OS refused the pass-through after all attempts; or file/memory failure
  kResultNotOpen = 2,           // the device handle is not open
  kResultOpenFailed = 3,        // the device could not be opened
  kResultCheckCondition = 4,    // SCSI check condition; the device stores the sense code
  kResultInvalidArgument = 6,   // invalid argument, zero length, checksum mismatch, index out of range (agent)
  kResultNoMassStorage = 9,     // device without the mass-storage interface; enumerator could not start
  kResultNoAgent = 0x10,        // the USB device agent is not available
  kResultNoSuchDevice = 0x11,   // no device selected, or index out of range
  kResultNoEnumerator = 0x101,  // no enumerator for the filter's kind
  kResultLogRefused = 0x103,    // a device refused the log setting
  kResultConfigFlags = 0x300,   // registered device with non-zero ConfigFlags (counts as success)
  kResultReadBackDiffers = 0x2001,
  kResultUnsupportedBootStep = 0x2003,
  kResultShortTransfer = 0x2004,  // an ICE command's data phase moved less than asked (the port reported a residual)
};

// Direction of a command's data phase, as ExecuteCommand takes it.
enum : int { kDirectionIn = 0, kDirectionOut = 1 };

}  // namespace kvusb
