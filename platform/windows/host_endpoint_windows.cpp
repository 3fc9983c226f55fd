#include <windows.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "morvid/platform/host_endpoint.h"

namespace morvid::platform {
namespace {

constexpr char kWindowClass[] = "MorvidHostEndpoint";
constexpr char kDrainMessageName[] = "MorvidHostEndpointDrain";
// A pump that does not get through its queue in this time is not waited for.
constexpr auto kDrainBound = std::chrono::seconds(5);

// The endpoint's own marker: its lparam is a heap-held share of the promise
// to keep once every message posted before it has been dispatched (the
// queue is in order); the pump releases the share.
UINT DrainMessage() {
  static const UINT message = RegisterWindowMessageA(kDrainMessageName);
  return message;
}

LRESULT CALLBACK EndpointProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == DrainMessage() && message != 0) {
    std::unique_ptr<std::shared_ptr<std::promise<void>>> share(
        reinterpret_cast<std::shared_ptr<std::promise<void>>*>(lparam));
    (*share)->set_value();
    return 0;
  }
  auto* record = reinterpret_cast<MorvidHostInterface*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  if (record == nullptr || message < WM_USER) return DefWindowProcA(window, message, wparam, lparam);
  // A message sent from another thread arrives inside SendMessage; a posted
  // one through the queue.
  if (InSendMessage()) {
    return record->send != nullptr ? static_cast<LRESULT>(record->send(record->context, message, wparam, lparam)) : 0;
  }
  if (record->post != nullptr) record->post(record->context, message, wparam, lparam);
  return 0;
}

}  // namespace

struct HostEndpoint::State {
  MorvidHostInterface* record = nullptr;
  HWND window = nullptr;
  DWORD threadId = 0;
  std::thread pump;
};

HostEndpoint::HostEndpoint(MorvidHostInterface* record) : state_(std::make_unique<State>()) {
  state_->record = record;
  std::promise<HWND> created;
  std::future<HWND> window = created.get_future();
  State* state = state_.get();
  state_->pump = std::thread([state, &created] {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = &EndpointProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = kWindowClass;
    RegisterClassA(&windowClass);  // fails harmlessly when already registered
    HWND handle = CreateWindowExA(0, kWindowClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
    if (handle != nullptr) SetWindowLongPtrA(handle, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(state->record));
    state->threadId = GetCurrentThreadId();
    created.set_value(handle);
    if (handle == nullptr) return;
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) DispatchMessageA(&message);
    DestroyWindow(handle);
  });
  state_->window = window.get();
}

HostEndpoint::~HostEndpoint() {
  if (state_->window != nullptr) PostThreadMessageA(state_->threadId, WM_QUIT, 0, 0);
  if (state_->pump.joinable()) state_->pump.join();
}

HostWindowHandle HostEndpoint::Handle() const { return state_->window; }

void HostEndpoint::Drain() {
  if (state_->window == nullptr || DrainMessage() == 0) return;
  // Shared with the pump: a marker handled after the bound still finds it.
  auto delivered = std::make_shared<std::promise<void>>();
  std::future<void> done = delivered->get_future();
  auto share = std::make_unique<std::shared_ptr<std::promise<void>>>(delivered);
  if (!PostMessageA(state_->window, DrainMessage(), 0, reinterpret_cast<LPARAM>(share.get()))) return;
  static_cast<void>(share.release());  // the pump owns it now
  done.wait_for(kDrainBound);
}

}  // namespace morvid::platform
