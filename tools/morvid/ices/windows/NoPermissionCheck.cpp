/*
 * Windows has no device-node permission check, so no ICE is ever reported as denied.
 */
#include "ices/IcePermissions.h"

namespace morvid::cli {

std::vector<DeniedIce> IcesWithoutPermission() { return {}; }

}  // namespace morvid::cli
