// Without a window system the host's window is a MorvidHostInterface record.
#include "../TestHost.h"
#include "morvid_host.h"

namespace morvid::test {
namespace {

// A send is recorded as not posted and answers 0. A post is recorded as posted at once, with no
// queue, and answers 1.
intptr_t Send(void* context, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  static_cast<TestHost*>(context)->RecordMessage(message, wparam, lparam, false);
  return 0;
}

int Post(void* context, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  static_cast<TestHost*>(context)->RecordMessage(message, wparam, lparam, true);
  return 1;
}

int Box(void* context, const char* text, const char* caption, uint32_t style) {
  return static_cast<TestHost*>(context)->RecordBox(text, caption, style);
}

}  // namespace

// The record is allocated here and freed by DestroyWindowBackend. Its context points back to this
// host, so the three callbacks reach it.
void TestHost::CreateWindowBackend() {
  auto* host = new MorvidHostInterface{};
  host->size = sizeof(MorvidHostInterface);
  host->version = MORVID_HOST_INTERFACE_VERSION;
  host->context = this;
  host->send = &Send;
  host->post = &Post;
  host->message_box = &Box;
  backend_ = host;
}

void TestHost::DestroyWindowBackend() { delete static_cast<MorvidHostInterface*>(backend_); }

void* TestHost::Window() { return backend_; }

// There is nothing to deliver, because Post has already recorded every posted message.
void TestHost::Pump() {}

}  // namespace morvid::test
