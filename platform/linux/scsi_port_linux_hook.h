// Test seam of the Linux pass-through backend: replaces the ioctl(SG_IO) call
// so request building and result mapping can be checked without a device.
#pragma once
#include <scsi/sg.h>

namespace morvid::platform {

// Behaves like ioctl(fd, SG_IO, header): 0, or -1 with errno set.
using SgIoctlHook = int (*)(int fd, sg_io_hdr_t* header);

// Installs `hook` (null restores the real ioctl); returns the previous hook.
SgIoctlHook SetSgIoctlHookForTest(SgIoctlHook hook);

}  // namespace morvid::platform
