// Port openers: asked in registration order, a claim is final, unclaimed
// paths fall through to the OS backend.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "morvid/platform/scsi_port.h"

namespace {

using morvid::platform::OpenScsiPort;
using morvid::platform::ScsiOutcome;
using morvid::platform::ScsiPort;
using morvid::platform::ScsiRequest;

// Registers three openers backed by Provider records and checks how OpenScsiPort chooses among
// them and the OS backend. Every opener is the same Open function with a different Provider as its
// context. Open logs each path it is asked about and claims paths that start with its prefix. It
// then either returns a TaggedPort or fails with refuseWith. TaggedPort reports its provider's tag
// as the transferred count, so TagOf can tell which opener built a port.
class TaggedPort final : public ScsiPort {
 public:
  explicit TaggedPort(uint32_t tag) : tag_(tag) {}
  ScsiOutcome Execute(const ScsiRequest&) override {
    ScsiOutcome outcome;
    outcome.osCallSucceeded = true;
    outcome.transferred = tag_;
    return outcome;
  }

 private:
  uint32_t tag_;
};

struct Provider {
  std::string prefix;
  uint32_t tag;
  uint32_t refuseWith = 0;  // non-zero: claims but fails to open
  std::vector<std::string> asked;
};

// Leaving claimed false on a mismatch lets the registry go on to the next opener.
std::unique_ptr<ScsiPort> Open(void* context, const std::string& path, uint32_t* osError, bool* claimed) {
  auto* provider = static_cast<Provider*>(context);
  provider->asked.push_back(path);
  // rfind anchored at position 0 is a prefix test.
  if (path.rfind(provider->prefix, 0) != 0) return nullptr;
  *claimed = true;
  if (provider->refuseWith != 0) {
    *osError = provider->refuseWith;
    return nullptr;
  }
  return std::make_unique<TaggedPort>(provider->tag);
}

uint32_t TagOf(ScsiPort& port) { return port.Execute(ScsiRequest{}).transferred; }

TEST(ScsiPortRegistry, OpenersInOrderClaimIsFinalUnclaimedGoesToOs) {
  Provider first{"sim:", 1, 0, {}};
  Provider second{"sim:b", 2, 0, {}};
  Provider refusing{"gone:", 3, 1234, {}};
  morvid::platform::RegisterScsiPortOpener(&Open, &first);
  morvid::platform::RegisterScsiPortOpener(&Open, &second);
  morvid::platform::RegisterScsiPortOpener(&Open, &refusing);
  morvid::platform::RegisterScsiPortOpener(&Open, &first);  // a repeat registration is ignored

  uint32_t error = 0;
  auto port = OpenScsiPort("sim:b1", &error);
  ASSERT_NE(port, nullptr);
  EXPECT_EQ(TagOf(*port), 1u) << "the first registered opener wins";
  EXPECT_TRUE(second.asked.empty());

  EXPECT_EQ(OpenScsiPort("gone:x", &error), nullptr);
  EXPECT_EQ(error, 1234u) << "a claimed path is not handed to the OS";

  error = 0;
  EXPECT_EQ(OpenScsiPort("/no/such/morvid/disk", &error), nullptr);
  EXPECT_NE(error, 0u) << "the OS backend reports why it failed";
  // first was asked about sim:b1, gone:x and the OS path, three times in all; the repeated
  // registration added no extra asks.
  EXPECT_EQ(first.asked.size(), 3u);

  morvid::platform::UnregisterScsiPortOpener(&Open, &first);
  port = OpenScsiPort("sim:b1", &error);
  ASSERT_NE(port, nullptr);
  EXPECT_EQ(TagOf(*port), 2u);
  EXPECT_EQ(first.asked.size(), 3u) << "an unregistered opener is not asked again";

  morvid::platform::UnregisterScsiPortOpener(&Open, &second);
  morvid::platform::UnregisterScsiPortOpener(&Open, &refusing);
  // With every opener gone, the sim path falls through to the OS backend, which cannot open it.
  EXPECT_EQ(OpenScsiPort("sim:b1", &error), nullptr);
}

}  // namespace
