// The simulated ICE's answers to hand-written command blocks: what it
// refuses and with which sense, and the answers the protocol fixes. The
// blocks are spelled out byte by byte, not built by the driver's builder.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "simice/chip_model.h"
#include "simice/sim_crc16.h"
#include "simice/simulated_ice.h"

namespace {

using morvid::platform::ScsiDirection;
using morvid::platform::ScsiOutcome;
using morvid::platform::ScsiRequest;
using simice::SenseTriple;

using Cdb = std::array<uint8_t, 16>;

Cdb Block(std::initializer_list<std::pair<int, int>> fields) {
  Cdb cdb{};
  cdb[14] = 0x47;
  cdb[15] = 0x50;
  for (const auto& [at, value] : fields) cdb[static_cast<std::size_t>(at)] = static_cast<uint8_t>(value);
  return cdb;
}

class IceProtocol : public ::testing::Test {
 protected:
  void Make(int32_t chipCode, bool boot = false) {
    simice::SimChipModel model;
    ASSERT_TRUE(simice::ChipModelFor(chipCode, &model));
    simice::IceOptions options;
    options.chipCode = chipCode;
    options.bootMode = boot;
    ice_ = std::make_unique<simice::SimulatedIce>(1, model, options, 19);
  }

  ScsiOutcome Send(const Cdb& cdb, ScsiDirection direction, std::vector<uint8_t>* data = nullptr) {
    ScsiRequest request;
    request.cdb = cdb.data();
    request.cdbLength = 16;
    request.direction = direction;
    request.data = data != nullptr ? data->data() : nullptr;
    request.dataLength = data != nullptr ? static_cast<uint32_t>(data->size()) : 0;
    return ice_->Execute(request, 0);
  }

  static SenseTriple SenseOf(const ScsiOutcome& outcome) {
    return SenseTriple{static_cast<uint8_t>(outcome.sense[2] & 0x0F), outcome.sense[12], outcome.sense[13]};
  }

  std::unique_ptr<simice::SimulatedIce> ice_;
};

TEST(SimCrc16, CheckValuesOfTheChecksum) {
  const char* digits = "123456789";
  EXPECT_EQ(simice::Crc16(reinterpret_cast<const uint8_t*>(digits), 9), 0x29B1);
  EXPECT_EQ(simice::Crc16(reinterpret_cast<const uint8_t*>("abc"), 3), 0x514A);
}

TEST_F(IceProtocol, RefusedCommandsAnswerCheckConditionWithTheirSense) {
  Make(7);
  std::vector<uint8_t> sector(512);
  std::vector<uint8_t> two(2);
  Cdb unsigned_ = Block({{0, 0xFD}, {1, 0x03}, {7, 1}});
  unsigned_[14] = 0;
  struct Case {
    const char* name;
    Cdb cdb;
    ScsiDirection direction;
    std::vector<uint8_t>* data;
    SenseTriple sense;
  };
  const Case cases[] = {
      {"unknown sub-operation", Block({{0, 0xFD}, {1, 0x77}}), ScsiDirection::kToDevice, nullptr,
       simice::sense::kInvalidOpcode},
      {"unknown opcode", Block({{0, 0x12}}), ScsiDirection::kFromDevice, nullptr, simice::sense::kInvalidOpcode},
      {"no signature", unsigned_, ScsiDirection::kFromDevice, &two, simice::sense::kInvalidField},
      {"direct RAM past 0x7F", Block({{0, 0xFD}, {1, 0x28}, {5, 0x70}, {6, 1}, {8, 0x20}}),
       ScsiDirection::kFromDevice, &sector, simice::sense::kAddressOutOfRange},
      {"SFR below 0x80", Block({{0, 0xFD}, {1, 0x28}, {5, 0x7F}, {6, 4}, {8, 1}}), ScsiDirection::kFromDevice,
       &sector, simice::sense::kAddressOutOfRange},
      {"code write past the flash", Block({{0, 0xFD}, {1, 0x2A}, {4, 0x7F}, {5, 0xFF}, {6, 5}, {8, 2}}),
       ScsiDirection::kToDevice, &sector, simice::sense::kAddressOutOfRange},
      {"payload above the data phase", Block({{0, 0xFD}, {1, 0x28}, {6, 0x13}, {7, 0x02}, {8, 0x01}}),
       ScsiDirection::kFromDevice, &sector, simice::sense::kInvalidField},
      {"unknown memory type", Block({{0, 0xFD}, {1, 0x28}, {6, 3}, {8, 1}}), ScsiDirection::kFromDevice, &sector,
       simice::sense::kInvalidField},
      {"breakpoint slot 5", Block({{0, 0xFD}, {1, 0x01}, {7, 1}, {8, 5}}), ScsiDirection::kToDevice, nullptr,
       simice::sense::kInvalidField},
      {"breakpoint in external data space", Block({{0, 0xFD}, {1, 0x01}, {2, 0x01}, {4, 0x08}, {7, 1}, {8, 0}}),
       ScsiDirection::kToDevice, nullptr, simice::sense::kAddressOutOfRange},
      {"control code 3", Block({{0, 0xFD}, {1, 0x00}, {7, 3}}), ScsiDirection::kToDevice, nullptr,
       simice::sense::kInvalidField},
      {"status selector 2", Block({{0, 0xFD}, {1, 0x03}, {7, 2}}), ScsiDirection::kFromDevice, &two,
       simice::sense::kInvalidField},
      {"identity family is read-only", Block({{0, 0xFD}, {1, 0x05}, {5, 0}, {6, 0x13}, {8, 1}, {9, 1}}),
       ScsiDirection::kToDevice, &two, simice::sense::kInvalidField},
      {"configuration space outside 0x401C-0x401F",
       Block({{0, 0xFD}, {1, 0x04}, {4, 0x40}, {5, 0x20}, {6, 0x13}, {8, 1}, {9, 4}}), ScsiDirection::kFromDevice,
       &two, simice::sense::kAddressOutOfRange},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ScsiOutcome outcome = Send(c.cdb, c.direction, c.data);
    ASSERT_TRUE(outcome.osCallSucceeded);
    EXPECT_EQ(outcome.scsiStatus, 0x02);
    EXPECT_EQ(SenseOf(outcome), c.sense);
  }
  // None of the refused writes changed the flash.
  EXPECT_EQ(ice_->Cpu().readCode(0x7FFF), 0x00);
}

TEST_F(IceProtocol, ChipModelsReportTheirIdentityAndFlashSize) {
  struct Case {
    int32_t code;
    uint8_t family, type, reg4004;
    uint32_t flash;
  };
  const Case cases[] = {
      {7, 0x73, 0x05, 0, 0x8000},  {5, 0x24, 0x01, 0, 6144},    {2, 0x73, 0x02, 0, 0x4000},
      {9, 0x91, 0x02, 1, 0x4000},  {10, 0x91, 0x02, 0, 0x8000}, {11, 0x91, 0x03, 1, 0x4000},
      {12, 0x91, 0x03, 0, 0x8000}, {15, 0x73, 0x71, 0, 0x8000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    Make(c.code);
    std::vector<uint8_t> byte(1);
    ASSERT_EQ(Send(Block({{0, 0xFD}, {1, 0x04}, {5, 0}, {6, 0x13}, {8, 1}, {9, 1}}), ScsiDirection::kFromDevice, &byte)
                  .scsiStatus,
              0);
    EXPECT_EQ(byte[0], c.family);
    Send(Block({{0, 0xFD}, {1, 0x04}, {5, 1}, {6, 0x13}, {8, 1}, {9, 1}}), ScsiDirection::kFromDevice, &byte);
    EXPECT_EQ(byte[0], c.type);
    Send(Block({{0, 0xFD}, {1, 0x04}, {4, 0x40}, {5, 0x04}, {6, 0x13}, {8, 1}, {9, 0x13}}),
         ScsiDirection::kFromDevice, &byte);
    EXPECT_EQ(byte[0] & 1, c.reg4004);
    Send(Block({{0, 0xFD}, {1, 0x04}, {4, 0x40}, {5, 0x0D}, {6, 0x13}, {8, 1}, {9, 0x13}}),
         ScsiDirection::kFromDevice, &byte);
    EXPECT_EQ(byte[0], simice::kValidDeviceMark);
    EXPECT_EQ(ice_->Cpu().codeSize(), c.flash);
  }
}

TEST_F(IceProtocol, FlashChecksumCoversTheNamedSectorsInclusive) {
  Make(7);
  // Sector 1 (bytes 128-255) holds "123456789" followed by zeros.
  std::vector<uint8_t> data(512, 0xFF);
  std::memcpy(data.data(), "123456789", 9);
  ASSERT_EQ(Send(Block({{0, 0xFD}, {1, 0x2A}, {5, 0x80}, {6, 5}, {8, 9}}), ScsiDirection::kToDevice, &data).scsiStatus,
            0);
  std::vector<uint8_t> expectedSector(128, 0x00);
  std::memcpy(expectedSector.data(), "123456789", 9);

  std::vector<uint8_t> answer(2);
  ASSERT_EQ(Send(Block({{0, 0xFD}, {1, 0x02}, {7, 1}, {8, 1}}), ScsiDirection::kFromDevice, &answer).scsiStatus, 0);
  EXPECT_EQ(answer[0] + 256 * answer[1], simice::Crc16(expectedSector.data(), 128));

  std::vector<uint8_t> firstTwo(256, 0x00);
  std::memcpy(firstTwo.data() + 128, "123456789", 9);
  Send(Block({{0, 0xFD}, {1, 0x02}, {7, 0}, {8, 1}}), ScsiDirection::kFromDevice, &answer);
  EXPECT_EQ(answer[0] + 256 * answer[1], simice::Crc16(firstTwo.data(), 256));
}

TEST_F(IceProtocol, BootModeAnswersOnlyTheBootLoaderCommands) {
  Make(7, true);
  std::vector<uint8_t> kind(1, 0xEE);
  ASSERT_EQ(Send(Block({{0, 0xF0}, {1, 0x01}}), ScsiDirection::kFromDevice, &kind).scsiStatus, 0);
  EXPECT_EQ(kind[0], 0);
  std::vector<uint8_t> two(2);
  const ScsiOutcome status = Send(Block({{0, 0xFD}, {1, 0x03}, {7, 1}}), ScsiDirection::kFromDevice, &two);
  EXPECT_EQ(status.scsiStatus, 0x02);
  EXPECT_EQ(SenseOf(status), simice::sense::kInvalidOpcode);

  // Storage sectors read back under the addresses they were written at.
  std::vector<uint8_t> sectors(1024);
  for (std::size_t i = 0; i < sectors.size(); ++i) sectors[i] = static_cast<uint8_t>(i / 3);
  ASSERT_EQ(Send(Block({{0, 0xFF}, {1, 0x2A}, {5, 0x10}, {8, 2}, {13, 2}}), ScsiDirection::kToDevice, &sectors)
                .scsiStatus,
            0);
  std::vector<uint8_t> back(1024);
  ASSERT_EQ(Send(Block({{0, 0xFF}, {1, 0x28}, {5, 0x10}, {8, 2}}), ScsiDirection::kFromDevice, &back).scsiStatus, 0);
  EXPECT_EQ(back, sectors);
  std::vector<uint8_t> unwritten(512);
  Send(Block({{0, 0xFF}, {1, 0x28}, {4, 0x10}, {8, 1}}), ScsiDirection::kFromDevice, &unwritten);
  EXPECT_EQ(unwritten, std::vector<uint8_t>(512, 0xFF));
}

TEST_F(IceProtocol, CommandLogKeepsTheNewestCommandsWithinItsBound) {
  Make(7);
  std::vector<uint8_t> two(2);
  const std::size_t sent = simice::kCommandLogCapacity + 10;
  for (std::size_t i = 0; i < sent; ++i) {
    Send(Block({{0, 0xFD}, {1, 0x03}, {7, static_cast<int>(i % 2)}}), ScsiDirection::kFromDevice, &two);
  }
  const auto log = ice_->CommandLog();
  EXPECT_EQ(ice_->CommandsReceived(), sent);
  ASSERT_EQ(log.size(), simice::kCommandLogCapacity);
  EXPECT_EQ(log.back().opcode(), 0xFD);
  EXPECT_EQ(log.back().subop(), 0x03);
  EXPECT_EQ(log.back().cdb[7], (sent - 1) % 2);
  EXPECT_FALSE(log.back().toDevice);
  EXPECT_EQ(log.back().length, 2u);
}

}  // namespace
