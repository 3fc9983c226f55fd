// A device manager that stands in for the ICE: answers each command by its
// opcode and sub-operation with canned data or a result code, and records
// every call with a copy of what was sent.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "kvcomm/IceCdb.h"
#include "kvusb/I_KVMassStorageDeviceManager.h"

namespace kvcomm::test {

struct RecordedCommand {
  std::vector<uint8_t> cdb;
  int direction = -1;
  uint32_t length = 0;
  uint32_t timeoutSeconds = 0;
  uint16_t attempts = 0;
  std::vector<uint8_t> dataOut;  // what was sent (direction out)

  uint8_t op() const { return cdb[0]; }
  uint8_t sub() const { return cdb[1]; }
  uint32_t Address() const {
    return (uint32_t{cdb[2]} << 24) | (uint32_t{cdb[3]} << 16) | (uint32_t{cdb[4]} << 8) | cdb[5];
  }
  uint16_t Count() const { return static_cast<uint16_t>((cdb[7] << 8) | cdb[8]); }
};

struct Answer {
  kvusb::KVResult result = kvusb::kResultOk;
  std::vector<uint8_t> data;  // copied to the start of an in-buffer
};

class FakeDeviceManager final : public kvusb::I_KVMassStorageDeviceManager {
 public:
  struct State {
    std::vector<RecordedCommand> commands;
    // Per (opcode, sub-op): answers used in order; the last one repeats.
    std::map<std::pair<uint8_t, uint8_t>, std::deque<Answer>> answers;
    // Called for sector reads without a canned answer: fills from the address.
    bool echoAddressPattern = true;
    kvusb::KVResult enumerateResult = kvusb::kResultOk;
    std::vector<std::string> serials;
    // Device lists the successive Enumerate calls find (the ICE leaving and
    // coming back); once used up, `serials` stays as the last one left it.
    std::deque<std::vector<std::string>> laterEnumerations;
    int enumerations = 0;
    int selectResult = 1;
    std::vector<std::string> selected;
    std::vector<int> released;
    std::string identityVendor, identityProduct;
  };

  explicit FakeDeviceManager(State* state) : s_(state) {}

  int SetScsiIdentity(const char* vendor, const char* product) override {
    s_->identityVendor = vendor;
    s_->identityProduct = product;
    return 1;
  }
  kvusb::KVResult Enumerate() override {
    ++s_->enumerations;
    if (!s_->laterEnumerations.empty()) {
      s_->serials = s_->laterEnumerations.front();
      s_->laterEnumerations.pop_front();
    }
    return s_->enumerateResult;
  }
  int GetDeviceCount() override { return static_cast<int>(s_->serials.size()); }
  std::string GetDeviceSerial(int index) override {
    return index >= 0 && index < GetDeviceCount() ? s_->serials[static_cast<std::size_t>(index)] : std::string();
  }
  int SelectBySerial(const char* serial) override {
    s_->selected.emplace_back(serial);
    return s_->selectResult;
  }
  int ReleaseIndex(int index) override {
    s_->released.push_back(index);
    return index >= 0 && index < GetDeviceCount() ? 1 : 0;
  }
  kvusb::KVResult ExecuteCommand(const uint8_t* cdb, int direction, uint8_t* buffer, uint32_t length,
                                 uint32_t timeoutSeconds, uint16_t attempts) override {
    RecordedCommand rec;
    rec.cdb.assign(cdb, cdb + kIceCdbLength);
    rec.direction = direction;
    rec.length = length;
    rec.timeoutSeconds = timeoutSeconds;
    rec.attempts = attempts;
    if (direction == kvusb::kDirectionOut && length > 0) rec.dataOut.assign(buffer, buffer + length);
    s_->commands.push_back(rec);

    auto found = s_->answers.find({cdb[0], cdb[1]});
    if (found != s_->answers.end() && !found->second.empty()) {
      Answer answer = found->second.front();
      if (found->second.size() > 1) found->second.pop_front();
      if (direction == kvusb::kDirectionIn && buffer != nullptr && !answer.data.empty()) {
        std::memcpy(buffer, answer.data.data(), std::min<std::size_t>(answer.data.size(), length));
      }
      return answer.result;
    }
    if (direction == kvusb::kDirectionIn && buffer != nullptr && s_->echoAddressPattern) {
      // Byte i of the data phase = low byte of (block address + i): lets a
      // test tell which received bytes reached the caller.
      const uint32_t base = rec.Address();
      for (uint32_t i = 0; i < length; ++i) buffer[i] = static_cast<uint8_t>(base + i);
    }
    return kvusb::kResultOk;
  }
  uint32_t GetLastOsError() override { return 0; }
  uint32_t GetLastSense() override { return 0; }

 private:
  State* s_;
};

// Builds the expected 16-byte block from the bytes named in a table row; the
// signature is always added.
inline std::vector<uint8_t> ExpectedCdb(std::initializer_list<std::pair<int, uint8_t>> bytes) {
  std::vector<uint8_t> cdb(kIceCdbLength, 0);
  cdb[14] = 0x47;
  cdb[15] = 0x50;
  for (const auto& [at, value] : bytes) cdb[static_cast<std::size_t>(at)] = value;
  return cdb;
}

}  // namespace kvcomm::test
