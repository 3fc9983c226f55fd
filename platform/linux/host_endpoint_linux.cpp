#include "morvid/platform/host_endpoint.h"

namespace morvid::platform {

struct HostEndpoint::State {
  MorvidHostInterface* record;
};

HostEndpoint::HostEndpoint(MorvidHostInterface* record) : state_(std::make_unique<State>(State{record})) {}

HostEndpoint::~HostEndpoint() = default;

HostWindowHandle HostEndpoint::Handle() const { return state_->record; }

// The driver calls the record's functions directly: nothing is ever queued.
void HostEndpoint::Drain() {}

}  // namespace morvid::platform
