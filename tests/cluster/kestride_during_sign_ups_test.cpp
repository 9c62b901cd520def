// KESTRIDE's maintenance run through client 2 while real doors sign callers up through client
// 1, all on the real clock: the list it runs is a copy of whole, confirmed lines, each run once,
// its own records are whole, and every sign-up stays in the door's list.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/cluster/cluster_fixture.h"
#include "tests/cluster/door_tree.h"
#include "tests/support/crlf_lines.h"
#include "tests/support/door_process.h"
#include "tests/support/test_terminal.h"
#include "tests/support/vordix_calls.h"
#include "tests/talvern/door_texts.h"

namespace clustertest {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using testsupport::DoorProcess;
using testsupport::TestTerminal;

const std::string kKestridePath = LINTEL_BINARY_DIR "/bin/kestride";
constexpr int kNodes = 4;
constexpr int kSignUpsPerCall = 3;
// Loose bounds: a step of a call takes a few seconds, the scenario about a minute.
constexpr auto kStepTime = std::chrono::seconds(120);
constexpr auto kScenarioTime = std::chrono::minutes(4);

using testsupport::VordixCall;

// A test VORDIX at `bin`/vordix: every start records its words and directory in `calls`, and
// the first keeps the list it is run from (KESTRIDE's copy, in that directory) as `copy`.
void WriteVordix(const fs::path& bin, const fs::path& calls, const fs::path& copy) {
  fs::create_directories(bin);
  WriteWhole(bin / "vordix",
             "#!/bin/sh\n"
             "[ -e '" +
                 copy.string() + "' ] || cp TALVERN.BAT '" + copy.string() +
                 "'\n"
                 "for word in \"$@\"; do printf 'ARG %s\\n' \"$word\" >> '" +
                 calls.string() +
                 "'; done\n"
                 "printf 'CWD %s\\nEND\\n' \"$(pwd -P)\" >> '" +
                 calls.string() + "'\n");
  fs::permissions(bin / "vordix", fs::perms::owner_all);
}

std::vector<VordixCall> VordixCalls(const fs::path& calls) {
  return testsupport::ParseVordixCalls(ReadAll(calls));
}

// What VORDIX is started with for each line of `list`: the words after VORDIX, in `directory`.
std::vector<VordixCall> CallsFor(const std::string& list, const std::string& directory) {
  std::vector<VordixCall> result;
  for (const std::string& line : testsupport::SplitCrLf(list)) {
    VordixCall call{{}, directory};
    std::istringstream words(line);
    for (std::string word; words >> word;) call.arguments.push_back(word);
    if (!call.arguments.empty()) call.arguments.erase(call.arguments.begin());
    result.push_back(call);
  }
  return result;
}

// KESTRIDE.LOG holds its start record and its end record, each four whole lines.
void ExpectStartAndEndRecords(const std::string& log) {
  static const std::regex kDateTimeLine(
      R"(DATE [0-9]{2}-[0-9]{2}-[0-9]{4} {13}TIME [0-9]{2}:[0-9]{2}:[0-9]{2})");
  const struct {
    std::string rule;
    std::string word;
  } records[] = {{std::string(75, '\xDC'), "STARTED"}, {std::string(77, '-'), "FINISHED"}};
  const std::vector<std::string> lines = testsupport::SplitCrLf(log);
  ASSERT_EQ(lines.size(), 4 * std::size(records)) << log;
  for (size_t i = 0; i < std::size(records); ++i) {
    EXPECT_EQ(lines[4 * i], records[i].rule) << log;
    EXPECT_EQ(lines[4 * i + 1], records[i].word) << log;
    EXPECT_TRUE(std::regex_match(lines[4 * i + 2], kDateTimeLine)) << log;
    EXPECT_EQ(lines[4 * i + 3], records[i].rule) << log;
  }
}

// One node taking call after call, each caller signing up kSignUpsPerCall times and hanging up
// at the menu. Advance() moves it on as the caller's screen shows each step.
class CallingNode {
 public:
  CallingNode(int node, fs::path drive, fs::path directory)
      : node_(node), drive_(std::move(drive)), directory_(std::move(directory)) {}

  bool Done() const { return step_ == Step::kDone; }
  const std::string& Failure() const { return failure_; }

  // Takes in what the door sent.
  void Pump() {
    if (caller_ && !caller_->HungUp()) caller_->Pump(5);
  }

  // `more`: whether another call may start. Each confirmed sign-up's line is counted in
  // `confirmed`.
  void Advance(bool more, std::map<std::string, int>& confirmed) {
    if (step_ == Step::kDone) return;
    if (step_ != Step::kIdle && Clock::now() > deadline_) {
      Fail("no progress");
      return;
    }
    switch (step_) {
      case Step::kIdle:
        if (more) {
          StartCall();
        } else {
          step_ = Step::kDone;
        }
        break;
      case Step::kEntering:
        if (Got(talverntest::kEnterPrompt)) Type("\r", Step::kAtMenu);
        break;
      case Step::kAtMenu:
        if (Got(talverntest::kPrompt)) Type("A\r", Step::kSigningUp);
        break;
      case Step::kSigningUp:
        if (!Got(talverntest::kAdded) || !Got(talverntest::kPrompt)) break;
        ++confirmed[EventLine(Caller())];
        ++confirmedHere_;
        if (++signUps_ < kSignUpsPerCall) {
          Type("A\r", Step::kSigningUp);
        } else {
          caller_->HangUp();
          step_ = Step::kHangingUp;
        }
        break;
      case Step::kHangingUp:
        if (door_->IsRunning()) break;
        step_ = Step::kIdle;
        break;
      case Step::kDone:
        break;
    }
  }

  int SignUpsConfirmed() const { return confirmedHere_; }

 private:
  enum class Step { kIdle, kEntering, kAtMenu, kSigningUp, kHangingUp, kDone };

  std::string Caller() const {
    char name[32];
    std::snprintf(name, sizeof name, "GFS A%02d C%04d", node_, call_);
    return name;
  }

  void StartCall() {
    ++call_;
    signUps_ = 0;
    WriteDoorSys(directory_, node_, Caller());
    caller_ = std::make_unique<TestTerminal>();
    door_ = DoorOnNode(drive_, directory_, node_, *caller_);
    if (!door_->Start({caller_.get()})) {
      Fail("not started: " + door_->StartError());
      return;
    }
    mark_ = 0;
    step_ = Step::kEntering;
    deadline_ = Clock::now() + kStepTime;
  }

  bool Got(std::string_view text) const {
    return caller_->Received().find(text, mark_) != std::string::npos;
  }

  void Type(std::string_view keys, Step next) {
    mark_ = caller_->Received().size();
    caller_->Send(keys);
    step_ = next;
    deadline_ = Clock::now() + kStepTime;
  }

  void Fail(const std::string& why) {
    failure_ = "node " + std::to_string(node_) + ", " + Caller() + ": " + why +
               (caller_ ? "\n" + caller_->ScreenText() : "");
    step_ = Step::kDone;
  }

  int node_;
  fs::path drive_;
  fs::path directory_;
  Step step_ = Step::kIdle;
  int call_ = 0;
  int signUps_ = 0;
  int confirmedHere_ = 0;
  size_t mark_ = 0;
  Clock::time_point deadline_;
  std::unique_ptr<TestTerminal> caller_;
  std::unique_ptr<DoorProcess> door_;
  std::string failure_;
};

int Total(const std::map<std::string, int>& counts) {
  int total = 0;
  for (const auto& [line, count] : counts) total += count;
  return total;
}

// The sysop's worked run on a shared volume: C:\TLVRN the door's directory, C:\WC30 the BBS's.
// Four doors on client 1 sign callers up without a break; KESTRIDE starts through client 2
// once each has signed one up, and the doors go on until it has ended and more sign-ups are
// confirmed than it copied.
TEST_F(ClusterTest, KestrideOnOneClientRunsWholeConfirmedLinesWhileDoorsSignUpOnTheOther) {
  ASSERT_TRUE(fs::exists(talverntest::kDoorPath)) << talverntest::kDoorPath << " is not built";
  ASSERT_TRUE(fs::exists(kKestridePath)) << kKestridePath << " is not built";
  fs::create_directories(OnClient(1, "events/wc30"));
  MakeDoorDirectory(OnClient(1, "events/tlvrn"), "C:\\TLVRN\\NODE%PCBNODE%\\DOOR.SYS");
  const fs::path bin = directory_->PathOf("vordix");
  const fs::path calls = directory_->PathOf("vordix-calls");
  const fs::path copy = directory_->PathOf("vordix-copy");
  WriteVordix(bin, calls, copy);

  std::vector<std::unique_ptr<CallingNode>> nodes;
  for (int node = 1; node <= kNodes; ++node) {
    nodes.push_back(
        std::make_unique<CallingNode>(node, OnClient(1, "events"), OnClient(1, "events/tlvrn")));
  }
  std::unique_ptr<DoorProcess> kestride;
  std::optional<int> kestrideExit;
  std::map<std::string, int> confirmed;
  auto allSignedUp = [&] {
    for (const auto& node : nodes) {
      if (node->SignUpsConfirmed() < 1) return false;
    }
    return true;
  };
  auto more = [&] {
    if (!kestrideExit) return true;
    return Total(confirmed) <= static_cast<int>(testsupport::SplitCrLf(ReadAll(copy)).size());
  };
  const auto deadline = Clock::now() + kScenarioTime;
  bool done = false;
  while (!done && Clock::now() < deadline) {
    for (auto& node : nodes) node->Pump();
    done = kestrideExit.has_value();
    for (auto& node : nodes) {
      node->Advance(more(), confirmed);
      ASSERT_EQ(node->Failure(), "");
      done = done && node->Done();
    }
    if (!kestride && allSignedUp()) {
      kestride = std::make_unique<DoorProcess>(
          std::vector<std::string>{kKestridePath},
          std::map<std::string, std::string>{{"LINTEL_DRIVE_C", OnClient(2, "events")},
                                             {"KESTRIDE_BBS_DIR", "C:\\WC30"},
                                             {"KESTRIDE_DOOR_DIR", "\\TLVRN"},
                                             {"PATH", bin.string() + ":/usr/bin:/bin"},
                                             {"TERM", "dumb"}},
          OnClient(2, "events/tlvrn"));
      ASSERT_TRUE(kestride->Start()) << kestride->StartError();
    }
    if (kestride && !kestrideExit && !kestride->IsRunning()) kestrideExit = kestride->ExitCode();
  }
  ASSERT_TRUE(done) << "the calls and KESTRIDE did not end in " << kScenarioTime.count()
                    << " minutes; " << Total(confirmed) << " sign-ups confirmed";
  ASSERT_EQ(kestrideExit, 0) << kestride->Output();
  EXPECT_NE(kestride->Output().find("        1 file(s) copied\r\n"), std::string::npos)
      << kestride->Output();

  // The door's list: every confirmed sign-up once per confirmation and whole, the same
  // through both clients.
  const std::string list = ReadAll(OnServer("events/tlvrn/TALVERN.BAT"));
  std::map<std::string, int> seen;
  for (const std::string& line : testsupport::SplitCrLf(list)) ++seen[line];
  EXPECT_EQ(seen, confirmed) << list;
  EXPECT_EQ(ReadFromServer(OnClient(1, "events/tlvrn/TALVERN.BAT")), list);
  EXPECT_EQ(ReadFromServer(OnClient(2, "events/tlvrn/TALVERN.BAT")), list);
  EXPECT_FALSE(fs::exists(OnServer("events/tlvrn/LINTEL.ERR")))
      << ReadAll(OnServer("events/tlvrn/LINTEL.ERR"));

  // KESTRIDE's copy: whole lines, the start of the list, and sign-ups went on after it.
  const std::string copied = ReadAll(copy);
  ASSERT_FALSE(copied.empty() || copied == "(none)") << "VORDIX never ran";
  EXPECT_TRUE(copied.ends_with("\r\n")) << copied;
  EXPECT_TRUE(list.starts_with(copied)) << "copy:\n" << copied << "\nlist:\n" << list;
  EXPECT_LT(copied.size(), list.size());
  // Each of its lines run once, in order, with the caller's name and the switch as words, in
  // the BBS directory; the copy gone afterwards.
  EXPECT_EQ(VordixCalls(calls), CallsFor(copied, fs::canonical(OnClient(2, "events/wc30"))));
  EXPECT_FALSE(fs::exists(OnServer("events/wc30/TALVERN.BAT")));
  EXPECT_FALSE(fs::exists(OnClient(2, "events/wc30/TALVERN.BAT")));

  const std::string log = ReadAll(OnServer("events/tlvrn/KESTRIDE.LOG"));
  ExpectStartAndEndRecords(log);
  EXPECT_EQ(ReadFromServer(OnClient(2, "events/tlvrn/KESTRIDE.LOG")), log);
}

}  // namespace
}  // namespace clustertest
