// Connection state: construction, SCSI identity, discovery with its printed
// lines, device count, release, and the once-per-lifetime entry finish.
#include "LinkFixture.h"
#include "morvid/platform/system.h"

namespace kvcomm::test {
namespace {

using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

// Printed at the start of every search, naming the default SCSI identity.
constexpr char kSearchBanner[] =
    "Find devices serial number with:\n"
    "\tSCSI Vid      : DEVERUR.\n"
    "\tSCSI Pid      : USB-MSDC_DISK_A.\n"
    "\n";

// A new object sends nothing and selects no device. CheckLink is Ok before any exchange, and the
// serial is empty.
TEST_F(LinkTest, ConstructionSetsTheInitialStateAndTouchesNoDevice) {
  EXPECT_EQ(link_->GetMemoryType(), kMemoryCode);
  EXPECT_EQ(link_->GetDeviceKind(), kDeviceKindBootMode);
  EXPECT_TRUE(link_->IsEntryPending());
  EXPECT_STREQ(link_->GetScsiVendor(), "DEVERUR");
  EXPECT_STREQ(link_->GetScsiProduct(), "USB-MSDC_DISK_A");
  EXPECT_STREQ(link_->GetSerialNumber(), "");
  EXPECT_EQ(link_->CheckLink(), kvusb::kResultOk);
  EXPECT_TRUE(Commands().empty());
  EXPECT_TRUE(dev_.selected.empty());
}

TEST_F(LinkTest, ScsiIdentityIsCutToItsFieldsAndStaysTerminated) {
  // The vendor is cut to 8 characters and the product to 15. The call returns 0 here, while
  // SetDefaultScsiIdentity and SetTransferMode return 1.
  EXPECT_EQ(link_->SetScsiIdentity("ABCDEFGHIJKL", "0123456789ABCDEFGHIJ"), 0);
  EXPECT_STREQ(link_->GetScsiVendor(), "ABCDEFGH");
  EXPECT_STREQ(link_->GetScsiProduct(), "0123456789ABCDE");
  EXPECT_EQ(link_->SetScsiIdentity("V", "P"), 0);
  EXPECT_STREQ(link_->GetScsiVendor(), "V");
  EXPECT_STREQ(link_->GetScsiProduct(), "P");
  EXPECT_EQ(link_->SetDefaultScsiIdentity(), 1);
  EXPECT_STREQ(link_->GetScsiVendor(), "DEVERUR");
  EXPECT_STREQ(link_->GetScsiProduct(), "USB-MSDC_DISK_A");
  EXPECT_EQ(link_->SetTransferMode(3), 1);
  EXPECT_EQ(link_->GetTransferMode(), 3);
}

// The identity goes to the manager, the devices are counted (shown on the debug sink as "icnt:2"),
// and with no serial chosen the first listed one is selected and kept.
TEST_F(LinkTest, FindDevicesSelectsTheFirstListedIce) {
  dev_.serials = {"SN-FIRST", "SN-SECOND"};
  CaptureStdout();
  EXPECT_EQ(link_->FindDevices(), 1);
  EXPECT_EQ(GetCapturedStdout(),
            std::string(kSearchBanner) + "2 device(s) found:\n" + "SN: \"SN-FIRST\" is selected.\n");
  EXPECT_EQ(debugText_, "icnt:2\r\n");
  EXPECT_EQ(dev_.identityVendor, "DEVERUR");
  EXPECT_EQ(dev_.identityProduct, "USB-MSDC_DISK_A");
  EXPECT_EQ(dev_.selected, std::vector<std::string>{"SN-FIRST"});
  EXPECT_STREQ(link_->GetSerialNumber(), "SN-FIRST");
}

// Only 16 characters are kept as the serial number, but the full string is what gets selected.
TEST_F(LinkTest, FindDevicesKeepsSixteenCharactersOfTheSerial) {
  dev_.serials = {"0123456789ABCDEFXYZ"};
  CaptureStdout();
  EXPECT_EQ(link_->FindDevices(), 1);
  GetCapturedStdout();
  EXPECT_STREQ(link_->GetSerialNumber(), "0123456789ABCDEF");
  EXPECT_EQ(dev_.selected.at(0), "0123456789ABCDEFXYZ");
}

// MORVID_ICE_SERIAL for the life of one case; the previous value comes back.
class SerialVariable {
 public:
  // Remembers whether the variable existed and its value, so the destructor can put it back.
  explicit SerialVariable(const char* value) {
    const char* old = morvid::platform::GetEnv("MORVID_ICE_SERIAL");
    if (old != nullptr) previous_ = old;
    had_ = old != nullptr;
    morvid::platform::SetEnv("MORVID_ICE_SERIAL", value);
  }
  // With no earlier value it is set to empty, which the table below shows behaves like selecting
  // the first ICE.
  ~SerialVariable() { morvid::platform::SetEnv("MORVID_ICE_SERIAL", had_ ? previous_.c_str() : ""); }

 private:
  std::string previous_;
  bool had_ = false;
};

struct SerialChoice {
  const char* name;
  const char* variable;
  int expected;
  std::vector<std::string> selected;
  std::string tail;
};

TEST_F(LinkTest, FindDevicesHonoursTheSerialVariable) {
  // The variable needs an exact match: "SN-SEC" is only a prefix of "SN-SECOND" and selects
  // nothing. An empty value selects the first.
  const std::vector<SerialChoice> cases = {
      {"names the second ICE", "SN-SECOND", 1, {"SN-SECOND"}, "SN: \"SN-SECOND\" is selected.\n"},
      {"names the first ICE", "SN-FIRST", 1, {"SN-FIRST"}, "SN: \"SN-FIRST\" is selected.\n"},
      {"empty selects the first", "", 1, {"SN-FIRST"}, "SN: \"SN-FIRST\" is selected.\n"},
      {"a prefix is not a match", "SN-SEC", 0, {}, "No device with serial number \"SN-SEC\" (MORVID_ICE_SERIAL).\n"},
      {"absent serial", "SN-THIRD", 0, {}, "No device with serial number \"SN-THIRD\" (MORVID_ICE_SERIAL).\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SerialVariable variable(c.variable);
    dev_.serials = {"SN-FIRST", "SN-SECOND"};
    dev_.selected.clear();
    CaptureStdout();
    EXPECT_EQ(link_->FindDevices(), c.expected);
    EXPECT_EQ(GetCapturedStdout(), kSearchBanner + std::string("2 device(s) found:\n") + c.tail);
    EXPECT_EQ(dev_.selected, c.selected);
    if (c.expected == 1) {
      EXPECT_STREQ(link_->GetSerialNumber(), c.selected.at(0).c_str());
    }
  }
}

struct FindFailure {
  const char* name;
  kvusb::KVResult enumerate;
  std::vector<std::string> serials;
  int select;
  int expected;
  std::string tail;
  std::string debug;
};

TEST_F(LinkTest, FindDevicesFailuresPrintTheirLines) {
  // A failed enumeration prints only its line, with no count and no debug text. A
  // kResultConfigFlags result still goes on to count and select, and the search returns 1.
  const std::vector<FindFailure> cases = {
      {"enumeration fails", kvusb::kResultOsFailure, {"A"}, 1, 0, "Enumerate devices failed!!\n", ""},
      {"no devices", kvusb::kResultOk, {}, 1, 0, "No devices found.\n", "icnt:0\r\n"},
      {"selection fails", kvusb::kResultOk, {"A"}, 0, 0,
       "1 device(s) found:\nFailed to set device serial number!!\n", "icnt:1\r\n"},
      {"config flags count as success", kvusb::kResultConfigFlags, {"A"}, 1, 1,
       "1 device(s) found:\nSN: \"A\" is selected.\n", "icnt:1\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    debugText_.clear();
    dev_.enumerateResult = c.enumerate;
    dev_.serials = c.serials;
    dev_.selectResult = c.select;
    CaptureStdout();
    EXPECT_EQ(link_->FindDevices(), c.expected);
    EXPECT_EQ(GetCapturedStdout(), kSearchBanner + c.tail);
    EXPECT_EQ(debugText_, c.debug);
  }
}

TEST_F(LinkTest, DeviceCountSerialAndReleaseAreTheManagers) {
  CaptureStdout();
  // With no devices, GetDeviceCount also prints "No devices found."; with devices it prints
  // nothing.
  EXPECT_EQ(link_->GetDeviceCount(), 0);
  EXPECT_EQ(GetCapturedStdout(), "No devices found.\n");

  dev_.serials = {"X1", "X2"};
  CaptureStdout();
  EXPECT_EQ(link_->GetDeviceCount(), 2);
  EXPECT_EQ(GetCapturedStdout(), "");
  EXPECT_EQ(link_->GetDeviceSerial(1), "X2");
  EXPECT_EQ(link_->GetDeviceSerial(2), "");
  // A release is passed to the manager even for an index out of range, such as 5, which returns 0.
  EXPECT_EQ(link_->ReleaseIndex(1), 1);
  EXPECT_EQ(link_->ReleaseIndex(5), 0);
  EXPECT_EQ(dev_.released, (std::vector<int>{1, 5}));
}

// Each chip needs a new object because the entry finish happens only once per object. A write
// leaves it pending. The first read then sends the entry command (for chips 7 and 9–15 only), then
// the 0xFD/0xFF reset, then the read. The second read sends just the read.
TEST_F(LinkTest, FirstReadFinishesTheEntryOnceForTheObjectsLifetime) {
  for (int32_t chip = 0; chip <= 15; ++chip) {
    SCOPED_TRACE(::testing::Message() << "chip " << chip);
    dev_.commands.clear();
    debugText_.clear();
    link_ = std::make_unique<KVCommInterface>(std::make_unique<FakeDeviceManager>(&dev_));
    link_->SetTargetProfile(&profile_);
    link_->SetTransferMode(5);
    profile_.chipType = chip;
    const bool entryCommand = chip == 7 || (chip >= 9 && chip <= 15);

    uint8_t byte = 0x5A;
    link_->SetMemoryType(kMemoryXdata);
    ASSERT_EQ(link_->AccessMemory(&byte, 0x01000000, 1, true), kvusb::kResultOk);
    EXPECT_TRUE(link_->IsEntryPending()) << "a write does not finish the entry";
    ASSERT_EQ(link_->AccessMemory(&byte, 0x01000000, 1, false), kvusb::kResultOk);
    ASSERT_EQ(link_->AccessMemory(&byte, 0x01000000, 1, false), kvusb::kResultOk);
    EXPECT_FALSE(link_->IsEntryPending());

    std::vector<std::vector<uint8_t>> expected = {ExpectedCdb({{0, 0xFD}, {1, 0x2A}, {6, 0x13}, {8, 1}})};
    if (entryCommand) expected.push_back(ExpectedCdb({{0, 0xFF}, {1, 0xFF}, {6, 4}}));
    expected.push_back(ExpectedCdb({{0, 0xFD}, {1, 0xFF}}));
    expected.push_back(ExpectedCdb({{0, 0xFD}, {1, 0x28}, {6, 0x13}, {8, 1}}));
    expected.push_back(ExpectedCdb({{0, 0xFD}, {1, 0x28}, {6, 0x13}, {8, 1}}));
    std::vector<std::vector<uint8_t>> sent;
    for (const auto& c : Commands()) sent.push_back(c.cdb);
    EXPECT_EQ(sent, expected);
    // The debug line carries the entry command's result, 0 when it succeeds.
    EXPECT_EQ(debugText_, entryCommand ? "EntryCmd1:0" : "");
  }
}

// The failing entry result shows up only on the debug line: FinishEntry returns Ok, the reset is
// still sent after it, and a second call sends nothing.
TEST_F(LinkTest, EntryFinishReportsTheEntryResultAndStillResets) {
  profile_.chipType = 7;
  Answer(0xFF, 0xFF, kvusb::kResultCheckCondition);
  EXPECT_EQ(link_->FinishEntry(), kvusb::kResultOk);
  EXPECT_EQ(debugText_, "EntryCmd1:4");
  ASSERT_EQ(Commands().size(), 2u);
  EXPECT_EQ(Commands()[1].sub(), 0xFF);
  EXPECT_EQ(Commands()[1].op(), 0xFD);
  EXPECT_EQ(link_->FinishEntry(), kvusb::kResultOk);
  EXPECT_EQ(Commands().size(), 2u);
}

// A result paired with whether IsLinkLost must treat it as a lost link.
struct LinkResultCase {
  kvusb::KVResult result;
  bool linkLost;
};

// Which results say the ICE is gone: the table the core ends debugging by.
const LinkResultCase kLinkResults[] = {
    {kvusb::kResultOk, false},
    {kvusb::kResultOsFailure, true},
    {kvusb::kResultNotOpen, true},
    {kvusb::kResultOpenFailed, true},
    {kvusb::kResultCheckCondition, false},
    {kvusb::kResultInvalidArgument, false},
    {kvusb::kResultNoMassStorage, false},
    {kvusb::kResultNoAgent, false},
    {kvusb::kResultNoSuchDevice, true},
    {kvusb::kResultReadBackDiffers, false},
    {kvusb::kResultUnsupportedBootStep, false},
};

// CheckLink answers the most recent exchange: its result when link-level,
// else 0, so an exchange that gets through clears an earlier loss, and a
// connection found again starts clean.
TEST_F(LinkTest, CheckLinkAnswersALinkLevelResultOfTheLastExchange) {
  uint16_t status = 0;
  // Each result is fed through one status read. CheckLink must return it only when IsLinkLost says
  // the link is gone, and Ok otherwise.
  for (const LinkResultCase& c : kLinkResults) {
    SCOPED_TRACE(::testing::Message() << "result 0x" << std::hex << c.result);
    EXPECT_EQ(IsLinkLost(c.result), c.linkLost);
    dev_.answers.clear();
    Answer(0xFD, 0x03, c.result, {0x10, 0x00});
    EXPECT_EQ(link_->ReadStatus(status, kStatusRunState), c.result);
    EXPECT_EQ(link_->CheckLink(), c.linkLost ? c.result : kvusb::kResultOk);
  }

  dev_.answers.clear();
  // A NotOpen halt followed by a good one shows that a later successful exchange clears the
  // reported loss.
  Answer(0xFD, 0x00, kvusb::kResultNotOpen);
  Answer(0xFD, 0x00, kvusb::kResultOk);
  EXPECT_EQ(link_->Halt(), kvusb::kResultNotOpen);
  EXPECT_EQ(link_->CheckLink(), kvusb::kResultNotOpen);
  EXPECT_EQ(link_->Halt(), kvusb::kResultOk);
  EXPECT_EQ(link_->CheckLink(), kvusb::kResultOk) << "an exchange that got through";

  // A lost link followed by a successful FindDevices must also leave CheckLink at Ok.
  Answer(0xFD, 0x03, kvusb::kResultOsFailure);
  EXPECT_EQ(link_->ReadStatus(status, kStatusRunState), kvusb::kResultOsFailure);
  dev_.serials = {"SN-AGAIN"};
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(link_->FindDevices(), 1);
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(link_->CheckLink(), kvusb::kResultOk) << "a connection found again";
}

}  // namespace
}  // namespace kvcomm::test
