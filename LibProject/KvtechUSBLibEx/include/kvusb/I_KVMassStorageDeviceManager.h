// What the ICE link needs of the device manager. C_KVMassStorageDeviceManager
// implements it over the device agent; tests implement it with small fakes
// keyed on the command's opcode.
#pragma once
#include <cstdint>
#include <string>

#include "kvusb/KVResult.h"

namespace kvusb {

class I_KVMassStorageDeviceManager {
 public:
  virtual ~I_KVMassStorageDeviceManager() = default;

  // Identity searched for by Enumerate: up to 32 characters of each; result 1.
  virtual int SetScsiIdentity(const char* vendor, const char* product) = 0;
  // Re-enumerates; 0 or kResultConfigFlags mean success.
  virtual KVResult Enumerate() = 0;
  virtual int GetDeviceCount() = 0;
  // Serial number of the agent's device `index`; empty when out of range.
  virtual std::string GetDeviceSerial(int index) = 0;
  // Opens and selects the device with exactly this serial; 1 on success, 0 otherwise.
  virtual int SelectBySerial(const char* serial) = 0;
  // Closes and releases the slot; 1, or 0 when out of range.
  virtual int ReleaseIndex(int index) = 0;
  // One command on the selected device: the 16-byte block, direction
  // (kDirectionOut = host to ICE), data buffer and its length in bytes,
  // time-out in seconds and OS-call attempts.
  virtual KVResult ExecuteCommand(const uint8_t* cdb, int direction, uint8_t* buffer, uint32_t length,
                                  uint32_t timeoutSeconds, uint16_t attempts) = 0;
  virtual uint32_t GetLastOsError() = 0;  // of the selected device; 0 if none
  virtual uint32_t GetLastSense() = 0;    // of the selected device; 0 if none
};

}  // namespace kvusb
