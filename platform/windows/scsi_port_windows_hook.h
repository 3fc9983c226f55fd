// Test seam of the Windows pass-through backend: replaces the DeviceIoControl
// call so the request bytes and the result mapping can be checked without a
// disk.
#pragma once
#include <windows.h>

namespace morvid::platform {

// Same contract as DeviceIoControl without the OVERLAPPED argument: TRUE, or
// FALSE with the thread's last error set.
using DeviceIoControlHook = BOOL (*)(HANDLE device, DWORD code, void* in, DWORD inSize, void* out, DWORD outSize,
                                     DWORD* returned);

// Installs `hook` (null restores the real call); returns the previous hook.
DeviceIoControlHook SetDeviceIoControlHookForTest(DeviceIoControlHook hook);

}  // namespace morvid::platform
