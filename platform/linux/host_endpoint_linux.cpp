#include "morvid/platform/host_endpoint.h"

namespace morvid::platform {

struct HostEndpoint::State {
  MorvidHostInterface* record;
};

HostEndpoint::HostEndpoint(MorvidHostInterface* record) : state_(std::make_unique<State>(State{record})) {}

HostEndpoint::~HostEndpoint() = default;

HostWindowHandle HostEndpoint::Handle() const { return state_->record; }

}  // namespace morvid::platform
