// DllUv3Cap and EnumUv351: capability queries, chip selection, setup pages and
// the pre-download preparation of a project.
#pragma once
#include <cstdint>

#include "morvid_records.h"

namespace morvid {

uint32_t CapabilityDispatch(uint32_t code, MorvidSetupRequest* request);
uint32_t PrepareProject(MorvidProjectRecord* record, uint32_t code);

}  // namespace morvid
