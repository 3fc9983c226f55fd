// Unloading the driver while the ICE is still open: the library's static
// objects (the ICE link, the device manager and its lock, the simulated ICE
// list) are destroyed at unload in whatever order they were built, and the
// ICE link's destructor still releases the open device through the manager.
// Each cycle loads a fresh copy, connects, reads the ICE, and unloads without
// the closing AG_Init 0x040C; the sanitizer builds report any use of a
// destroyed object, and the next cycle proves the library comes back clean.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "morvid/platform/dynamic_library.h"
#include "morvid_exports.h"
#include "morvid_host.h"

namespace {

#ifndef MORVID_LIBRARY_PATH
#error "MORVID_LIBRARY_PATH names the driver library under test"
#endif

struct Exports {
  decltype(&::AG_Init) init = nullptr;
  decltype(&::AG_MemAcc) memAcc = nullptr;
};

intptr_t AnswerNothing(void*, uint32_t, uintptr_t, intptr_t) { return 0; }
int QueueNothing(void*, uint32_t, uintptr_t, intptr_t) { return 1; }

TEST(DriverUnload, UnloadWithTheIceOpenIsCleanAndTheNextLoadConnectsAgain) {
  for (int cycle = 0; cycle < 3; ++cycle) {
    SCOPED_TRACE("cycle " + std::to_string(cycle));
    MorvidHostInterface host{};
    host.size = sizeof host;
    host.version = MORVID_HOST_INTERFACE_VERSION;
    host.send = AnswerNothing;
    host.post = QueueNothing;
    MorvidHostBreakpoint* breakpoints = nullptr;
    uint32_t pcSlot = 0;
    {
      morvid::platform::DynamicLibrary library;
      ASSERT_TRUE(library.Open(MORVID_LIBRARY_PATH)) << library.Error();
      Exports api;
      api.init = reinterpret_cast<decltype(api.init)>(library.Symbol("AG_Init"));
      api.memAcc = reinterpret_cast<decltype(api.memAcc)>(library.Symbol("AG_MemAcc"));
      ASSERT_NE(api.init, nullptr);
      ASSERT_NE(api.memAcc, nullptr);

      api.init(0x030A, &host);
      api.init(0x0311, reinterpret_cast<void*>(static_cast<uintptr_t>(0x4711)));
      api.init(0x030E, &breakpoints);
      api.init(0x030F, &pcSlot);
      ASSERT_EQ(api.init(0x0100, nullptr), 0u) << "no simulated ICE was found";

      // A code read reaches the ICE, so the device is open and referenced.
      uint8_t bytes[4] = {0xAA, 0xAA, 0xAA, 0xAA};
      MorvidMemAccRecord where{0xFF000000u, 0};
      EXPECT_EQ(api.memAcc(1, bytes, &where, sizeof bytes), 0u);
      EXPECT_EQ(where.error, 0u);
    }
  }
}

}  // namespace
