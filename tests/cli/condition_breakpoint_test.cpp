// Conditional breakpoints in a debugging session on the simulated ICE: the
// session evaluates the condition at an ordinary breakpoint and goes on while
// it is false, in a go and in a run to a call's return alike; a condition
// that cannot be evaluated stops the target there and says why. The
// conditions here are answered by a test double that compares a global with
// a number (NAME == NUMBER), reading it through the session's host.
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "debug/DebugSession.h"
#include "hostlink/CliHost.h"
#include "hostlink/DriverApi.h"
#include "morvid/platform/system.h"
#include "morvid_records.h"
#include "report/Reporter.h"

namespace morvid::cli {
namespace {

// The test double of the condition evaluator: "NAME == NUMBER" on a global
// of one or two bytes in internal RAM.
class GlobalEqualsDouble {
 public:
  GlobalEqualsDouble(const DebugSession& session, host::CliHost& host) : session_(session), host_(host) {}

  std::optional<bool> operator()(const std::string& expression, std::string* error) {
    ++calls;
    const std::size_t equals = expression.find(" == ");
    const sdccsymbols::Symbol* symbol =
        equals == std::string::npos ? nullptr : session_.Symbols()->SymbolByName(expression.substr(0, equals));
    if (symbol == nullptr || !symbol->address || symbol->type == nullptr) {
      *error = "no global in '" + expression + "'";
      return std::nullopt;
    }
    std::vector<uint8_t> bytes;
    host_.ReadMemory(MORVID_SPACE_DATA, *symbol->address, symbol->type->size, &bytes);
    uint32_t value = 0;
    for (std::size_t i = bytes.size(); i-- > 0;) value = (value << 8) | bytes[i];
    return value == std::stoul(expression.substr(equals + 4));
  }

  int calls = 0;

 private:
  const DebugSession& session_;
  host::CliHost& host_;
};

class ConditionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string sim = std::string("flash=") + MORVID_NESTED_DIR + "/nested.ihx";
    platform::SetEnv("MORVID_SIM", sim.c_str());
    std::string error;
    ASSERT_TRUE(api_.Load(MORVID_TEST_DRIVER, &error)) << error;
    host_ = std::make_unique<host::CliHost>(api_, out_);
    host_->Register();
    session_ = std::make_unique<DebugSession>(*host_, out_);
    session_->RequestSymbols({std::string(MORVID_NESTED_DIR) + "/nested.cdb", ""});
    ASSERT_TRUE(session_->Start().ok());
    ASSERT_NE(session_->Symbols(), nullptr);
  }
  void TearDown() override {
    if (host_) host_->Shutdown();
  }

  uint16_t Address(const std::string& location) {
    cdebug::CodeLocation at;
    EXPECT_TRUE(session_->Locate(location, false, &at).ok()) << location;
    return at.address;
  }
  uint32_t Global(const std::string& name) {
    const sdccsymbols::Symbol* symbol = session_->Symbols()->SymbolByName(name);
    std::vector<uint8_t> bytes;
    host_->ReadMemory(MORVID_SPACE_DATA, *symbol->address, symbol->type->size, &bytes);
    uint32_t value = 0;
    for (std::size_t i = bytes.size(); i-- > 0;) value = (value << 8) | bytes[i];
    return value;
  }
  Outcome Break(const std::string& location, const std::string& condition) {
    BreakRequest request;
    request.address = Address(location);
    return session_->AddBreak(request, &data_, condition);
  }

  std::unique_ptr<std::FILE, int (*)(std::FILE*)> sink_{std::tmpfile(), &std::fclose};
  Reporter out_{OutputMode::kQuiet, sink_.get()};
  host::DriverApi api_;
  std::unique_ptr<host::CliHost> host_;
  std::unique_ptr<DebugSession> session_;
  nlohmann::json data_ = nlohmann::json::object();
};

TEST_F(ConditionTest, GoRunsOnWhileTheConditionIsFalse) {
  GlobalEqualsDouble condition(*session_, *host_);
  session_->SetConditionHook(std::ref(condition));
  ASSERT_TRUE(Break("leaf", "rounds == 3").ok());
  ASSERT_TRUE(session_->Go(&data_).ok());
  EXPECT_EQ(host_->Pc(), Address("leaf"));
  EXPECT_EQ(Global("rounds"), 3u);
  EXPECT_EQ(condition.calls, 3);  // false at rounds 1 and 2
}

TEST_F(ConditionTest, ARunToACallsReturnStopsWhereTheConditionHolds) {
  GlobalEqualsDouble condition(*session_, *host_);
  session_->SetConditionHook(std::ref(condition));
  ASSERT_TRUE(session_->Until(Address("long_loop"), &data_).ok());  // at the loop's line
  const uint32_t start = Global("bumps");
  ASSERT_TRUE(Break("bump", "bumps == " + std::to_string((start + 100) & 0xFFFF)).ok());
  data_ = nlohmann::json::object();
  ASSERT_TRUE(session_->Next(&data_).ok());  // over the call: stopped inside by the breakpoint
  EXPECT_EQ(data_.value("reason", ""), "breakpoint");
  EXPECT_EQ(host_->Pc(), Address("bump"));
  EXPECT_EQ(Global("bumps"), (start + 100) & 0xFFFF);
}

TEST_F(ConditionTest, AConditionThatCannotBeEvaluatedStopsAndSaysWhy) {
  struct Case {
    bool withHook;
    const char* condition;
    const char* why;
  };
  for (const Case& c : {Case{true, "nosuch == 1", "no global in 'nosuch == 1'"},
                        Case{false, "rounds == 2", "no evaluator for conditions"}}) {
    SCOPED_TRACE(c.condition);
    GlobalEqualsDouble condition(*session_, *host_);
    session_->SetConditionHook(c.withHook ? ConditionHook(std::ref(condition)) : ConditionHook());
    ASSERT_TRUE(Break("middle", c.condition).ok());
    const Outcome stopped = session_->Go(&data_);
    EXPECT_FALSE(stopped.ok());
    EXPECT_NE(stopped.error.find(c.why), std::string::npos) << stopped.error;
    EXPECT_EQ(host_->Pc(), Address("middle"));
    ASSERT_TRUE(session_->DeleteBreak(data_["breakpoints"].back()["number"], &data_).ok());
  }
}

}  // namespace
}  // namespace morvid::cli
