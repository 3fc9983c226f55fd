#include <windows.h>

#include <future>
#include <thread>

#include "morvid/platform/host_endpoint.h"

namespace morvid::platform {
namespace {

constexpr char kWindowClass[] = "MorvidHostEndpoint";

LRESULT CALLBACK EndpointProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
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

}  // namespace morvid::platform
