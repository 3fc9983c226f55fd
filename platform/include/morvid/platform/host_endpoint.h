// The host's side of the window handle it gives the driver (AG_Init 0x030A):
// where the driver's sent and posted messages arrive. Elsewhere than Windows
// the handle is the address of the host's MorvidHostInterface record, whose
// functions the driver calls. On Windows it is a message-only window, served
// by a thread of its own so that a message sent from any thread is answered
// while the host's thread waits in a driver call: a sent message reaches the
// record's `send` (on that thread, the sender waiting), a posted one its
// `post`. Message boxes are the system's there, as for the IDE.
#pragma once
#include <memory>

#include "morvid/platform/host_window.h"
#include "morvid_host.h"

namespace morvid::platform {

class HostEndpoint {
 public:
  // `record` must outlive the endpoint.
  explicit HostEndpoint(MorvidHostInterface* record);
  ~HostEndpoint();
  HostEndpoint(const HostEndpoint&) = delete;
  HostEndpoint& operator=(const HostEndpoint&) = delete;

  // The handle to give the driver; null when no window could be created.
  HostWindowHandle Handle() const;
  // Returns once every message posted to the handle before the call has
  // reached the record's `post` (posts on Windows go through a queue; a
  // host that closes the driver must see the end it caused before it judges
  // later ones).
  void Drain();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace morvid::platform
