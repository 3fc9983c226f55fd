// A core with a hand-assembled program loaded at a chosen address.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "core8051/cpu8051.h"

namespace morvid::core8051::test {

inline constexpr std::uint8_t kFlagMask = psw::CY | psw::AC | psw::OV;

class CpuTest : public ::testing::Test {
 protected:
  void load(std::uint16_t address, std::initializer_list<std::uint8_t> bytes) {
    const std::vector<std::uint8_t> code(bytes);
    ASSERT_TRUE(cpu.LoadCode(address, code));
  }
  // Loads the bytes at address, points the PC there.
  void program(std::uint16_t address, std::initializer_list<std::uint8_t> bytes) {
    load(address, bytes);
    cpu.SetPc(address);
  }

  Cpu8051 cpu;
};

}  // namespace morvid::core8051::test
