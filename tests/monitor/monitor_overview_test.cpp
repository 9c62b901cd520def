// lintel-monitor's overview, listing and node switching end to end: several kit doors run
// headless on nodes of their own (one door per test caller), sharing one monitor directory.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/monitor/monitor_test_fixture.h"
#include "tests/support/crlf_lines.h"
#include "tests/support/door_process.h"
#include "tests/support/json_value.h"
#include "tests/support/temp_directory.h"
#include "tests/support/test_terminal.h"

namespace {

using testsupport::DoorProcess;
using testsupport::Encoding;
using testsupport::TempDirectory;
using testsupport::TestTerminal;
namespace Keys = testsupport::Keys;

using monitortest::kDoorPath;
using monitortest::kMonitorPath;
using monitortest::kWaitMs;
// A name that would retitle and clear the sysop's terminal were it passed on as bytes.
const std::string kEscapeName = "\x1b]2;OWNED\x07\x1b[2J";
// The same name as the sysop's UTF-8 terminal must get it: each byte its PC glyph.
const std::string kEscapeNameGlyphs = "\u2190]2;OWNED\u2022\u2190[2J";

std::vector<std::string> DoorSysLines(int node, const std::string& caller) {
  // clang-format off
  return {"COM1:", "14400", "8", std::to_string(node), "19200", "Y", "N", "Y", "N", caller,
      "RIVERTON, WY", "307-555-0101", "307-555-0102", "HIDDEN", "50", "12", "03-01-26", "2700",
      "45", "GR", "24", "N", "1,2", "1", "12/31/29", "23", "Z", "4",
      "9", "100", "1024", "05/06/70", "C:\\BBS\\", "C:\\BBS\\GEN\\", "SAM SYSOP", "JANE",
      "02:30", "Y", "Y", "N", "7", "0", "02/27/26", "09:05", "18:30", "10", "2", "512", "2048",
      "Regular caller", "3", "4"};
  // clang-format on
}

bool ScreenHolds(const TestTerminal& terminal, std::string_view text) {
  return terminal.ScreenText().find(text) != std::string::npos;
}

// The row of `terminal` that holds `text`, or "".
std::string RowWith(const TestTerminal& terminal, std::string_view text) {
  for (int row = 1; row <= terminal.Rows(); ++row) {
    std::string shown = terminal.RowText(row);
    if (shown.find(text) != std::string::npos) return shown;
  }
  return "";
}

// One door: its own directory, drop file and caller; headless unless given a console.
struct Node {
  TempDirectory directory{"monitor-node"};
  TestTerminal caller;
  std::unique_ptr<DoorProcess> door;
};

class OverviewTest : public ::testing::Test {
 protected:
  std::map<std::string, std::string> MonitorEnvironment() const {
    auto env = DoorProcess::BasicEnvironment();
    env["LINTEL_MONITOR_DIR"] = monitorDirectory_;
    return env;
  }

  Node& StartDoor(int node, const std::string& callerName,
                  std::map<std::string, std::string> extra = {}, TestTerminal* console = nullptr) {
    nodes_.push_back(std::make_unique<Node>());
    Node& n = *nodes_.back();
    n.directory.WriteFile("CFG.TXT", "c:\\door.sys\r\n NightOwl \r\nSam\r\nSysop\r\n");
    n.directory.WriteFile("DOOR.SYS", testsupport::CrLfLines(DoorSysLines(node, callerName)));
    auto env = MonitorEnvironment();
    env["LINTEL_COM1"] = n.caller.SlavePath();
    env["LINTEL_CONSOLE"] = console != nullptr ? console->SlavePath() : "none";
    env["LINTEL_DRIVE_C"] = n.directory.Path();
    for (auto& [name, value] : extra) env[name] = value;
    n.door = std::make_unique<DoorProcess>(std::vector<std::string>{kDoorPath, "CFG.TXT", "/FD"},
                                           env, n.directory.Path());
    const bool started =
        console != nullptr ? n.door->Start({&n.caller, console}) : n.door->Start({&n.caller});
    EXPECT_TRUE(started) << n.door->StartError();
    EXPECT_TRUE(n.caller.WaitForText("Your answer: ", kWaitMs)) << n.caller.ScreenText();
    return n;
  }

  // Every terminal the test has, so no program stalls on a full one.
  std::vector<TestTerminal*> Terminals(std::vector<TestTerminal*> more = {}) {
    for (auto& node : nodes_) more.push_back(&node->caller);
    return more;
  }
  bool WaitUntil(std::vector<TestTerminal*> terminals, const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    terminals = Terminals(terminals);
    while (!condition()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      for (TestTerminal* terminal : terminals) terminal->Pump(10);
    }
    return true;
  }

  // lintel-monitor with `words` on `terminal`, as a sysop runs it in a terminal.
  std::unique_ptr<DoorProcess> MonitorOn(TestTerminal& terminal, std::vector<std::string> words) {
    words.insert(words.begin(), kMonitorPath);
    auto monitor = std::make_unique<DoorProcess>(words, MonitorEnvironment(), "/");
    monitor->SetStandardInput(terminal.SlavePath());
    monitor->SetStandardOutput(terminal.SlavePath());
    monitor->SetControllingTerminal(terminal.SlavePath());
    EXPECT_TRUE(monitor->Start({&terminal})) << monitor->StartError();
    return monitor;
  }
  // lintel-monitor with `words` and no terminal: its output, once it ended with `exitCode`.
  std::string RunMonitor(std::vector<std::string> words, int exitCode = 0) {
    words.insert(words.begin(), kMonitorPath);
    DoorProcess monitor(words, MonitorEnvironment(), "/");
    EXPECT_TRUE(monitor.Start()) << monitor.StartError();
    EXPECT_EQ(monitor.WaitForExit(kWaitMs), exitCode) << monitor.Output();
    return monitor.Output();
  }

  // The caller ends the answer with "ok" (after what was typed already) and the call ends.
  // The listing with `words`, run again (as a sysop would) until `holds` says it is the one
  // wanted: on a loaded machine a door may miss the listing's two seconds.
  std::string ListingUntil(std::vector<std::string> words,
                           const std::function<bool(const std::string&)>& holds) {
    std::string output;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    do {
      output = RunMonitor(words);
    } while (!holds(output) && std::chrono::steady_clock::now() < deadline);
    return output;
  }
  static std::function<bool(const std::string&)> Holding(std::vector<std::string> texts) {
    return [texts](const std::string& output) {
      for (const std::string& text : texts) {
        if (output.find(text) == std::string::npos) return false;
      }
      return true;
    };
  }

  void EndCall(Node& node, const std::string& typedBefore = "") {
    node.caller.Send("ok");
    node.caller.Send(Keys::kEnter);
    ASSERT_TRUE(node.caller.WaitForText("You said [" + typedBefore + "ok]", kWaitMs))
        << node.caller.ScreenText();
    EXPECT_EQ(node.door->WaitForExitPumping(kWaitMs, {&node.caller}), 0) << node.door->Output();
  }

  TempDirectory home_{"monitor-overview"};
  std::string monitorDirectory_ = home_.PathOf("monitor").string();
  std::vector<std::unique_ptr<Node>> nodes_;
};

TEST_F(OverviewTest, ShowsEveryNodeAtOnceRefreshesAttachesAndSwitches) {
  Node& first = StartDoor(1, "Ada Caller");
  Node& second = StartDoor(2, "Bob Caller");
  // The third door's sysop went to the shell on its own console: it answers nobody meanwhile.
  const std::string pidFile = home_.PathOf("SHELL.PID").string();
  home_.WriteFile("shell.sh", "#!/bin/sh\necho $$ > '" + pidFile + "'\nexec sleep 600\n");
  ASSERT_EQ(chmod(home_.PathOf("shell.sh").c_str(), 0755), 0);
  TestTerminal console(Encoding::Utf8);
  Node& third = StartDoor(3, "Cy Caller", {{"SHELL", home_.PathOf("shell.sh").string()}}, &console);
  console.Send(Keys::kF5);
  ASSERT_TRUE(WaitUntil({&console}, [&] { return home_.ReadFile("SHELL.PID").has_value(); }));

  TestTerminal sysop(Encoding::Utf8);
  auto monitor = MonitorOn(sysop, {});
  // All three in one picture, the one in the shell as well: a wait for its shell still
  // answers the monitor.
  ASSERT_TRUE(WaitUntil({&sysop, &console}, [&] {
    return !RowWith(sysop, "Ada Caller").empty() && !RowWith(sysop, "Bob Caller").empty() &&
           !RowWith(sysop, "Cy Caller").empty();
  })) << sysop.ScreenText();
  const std::string adaRow = RowWith(sysop, "Ada Caller");
  EXPECT_EQ(adaRow.rfind(">   1 " + std::to_string(first.door->Pid()) + " ", 0), 0u) << adaRow;
  EXPECT_NE(adaRow.find("DOOR.SYS"), std::string::npos) << adaRow;
  EXPECT_NE(adaRow.find("menu"), std::string::npos) << adaRow;
  EXPECT_NE(RowWith(sysop, "Cy Caller").find("shell"), std::string::npos) << sysop.ScreenText();
  // The idle time (columns 60-64) moves on by itself.
  const std::string idle = RowWith(sysop, "Ada Caller").substr(59, 5);
  ASSERT_TRUE(WaitUntil({&sysop, &console}, [&] {
    const std::string row = RowWith(sysop, "Ada Caller");
    return row.size() > 64 && row.substr(59, 5) != idle;
  })) << sysop.ScreenText();

  // The node's number picks it, Enter attaches.
  sysop.Send("1");
  sysop.Send(Keys::kEnter);
  ASSERT_TRUE(WaitUntil({&sysop, &console}, [&] {
    return ScreenHolds(sysop, "Your answer:") &&
           sysop.RowText(24).find("Ada Caller") != std::string::npos;
  })) << sysop.ScreenText();
  // Ctrl-] n: the next node, without leaving.
  sysop.Send("\x1dn");
  ASSERT_TRUE(WaitUntil({&sysop, &console},
                        [&] { return sysop.RowText(24).find("Bob Caller") != std::string::npos; }))
      << sysop.ScreenText() << "\nmonitor: " << monitor->Output() << "\nlast sent: "
      << testing::PrintToString(sysop.Received().substr(sysop.Received().size() - 600));
  sysop.Send("x");
  ASSERT_TRUE(second.caller.WaitForText("Your answer: x", kWaitMs)) << second.caller.ScreenText();
  // Ctrl-] alone: back to the overview, which says how the session ended.
  sysop.Send("\x1d");
  ASSERT_TRUE(WaitUntil({&sysop, &console}, [&] {
    return ScreenHolds(sysop, "Node 2: Detached.") && !RowWith(sysop, "Ada Caller").empty();
  })) << sysop.ScreenText();
  // A door that stops answering is said as such, with its pid and what it does.
  first.door->SendSignal(SIGSTOP);
  ASSERT_TRUE(WaitUntil({&sysop, &console}, [&] {
    return RowWith(sysop, "   1 " + std::to_string(first.door->Pid()))
               .find("did not answer within 2 seconds; it is stopped") != std::string::npos;
  })) << sysop.ScreenText();
  first.door->SendSignal(SIGCONT);
  ASSERT_TRUE(WaitUntil({&sysop, &console}, [&] { return !RowWith(sysop, "Ada Caller").empty(); }))
      << sysop.ScreenText();
  sysop.Send("q");
  EXPECT_EQ(monitor->WaitForExitPumping(kWaitMs, {&sysop}), 0);

  auto shellPid = home_.ReadFile("SHELL.PID");
  ASSERT_TRUE(shellPid.has_value());
  kill(std::atoi(shellPid->c_str()), SIGKILL);
  ASSERT_TRUE(third.caller.WaitForText("I'm back. Thanks for waiting!", kWaitMs));
  third.caller.Send(Keys::kEnter);
  ASSERT_TRUE(third.caller.WaitForText("Your answer: ", kWaitMs));
  EndCall(first);
  EndCall(second, "x");
  EndCall(third);
}

TEST_F(OverviewTest, TwoDoorsOnOneNodeAreListedWithTheirPidsAndReachedByPid) {
  Node& ada = StartDoor(1, "Ada Caller");
  Node& bob = StartDoor(1, "Bob Caller");
  const std::string adaPid = std::to_string(ada.door->Pid());
  const std::string bobPid = std::to_string(bob.door->Pid());

  const std::string listing = ListingUntil({"--list"}, Holding({"Ada Caller", "Bob Caller"}));
  EXPECT_NE(listing.find("   1  " + adaPid), std::string::npos) << listing;
  EXPECT_NE(listing.find("   1  " + bobPid), std::string::npos) << listing;

  const auto json = testsupport::ParseJson(
      ListingUntil({"--json"}, Holding({"\"Ada Caller\"", "\"Bob Caller\""})));
  ASSERT_TRUE(json.has_value());
  EXPECT_EQ((*json)["directory"].text, monitorDirectory_);
  std::map<std::string, const testsupport::JsonValue*> byCaller;
  for (const auto& node : (*json)["nodes"].items) byCaller[node["caller"].text] = &node;
  ASSERT_EQ(byCaller.size(), 2u);
  ASSERT_EQ(byCaller.count("Bob Caller"), 1u);
  const testsupport::JsonValue& bobJson = *byCaller.at("Bob Caller");
  EXPECT_EQ(bobJson["node"].number, 1);
  EXPECT_EQ(std::to_string(static_cast<int>(bobJson["pid"].number)), bobPid);
  EXPECT_TRUE(bobJson["answered"].boolean);
  EXPECT_EQ(bobJson["dropFile"].text, "DOOR.SYS");
  EXPECT_EQ(bobJson["activity"].text, "menu");
  // 45 at the start, 44 once the clock passed a minute.
  EXPECT_TRUE(bobJson["minutesLeft"].number == 45 || bobJson["minutesLeft"].number == 44)
      << bobJson["minutesLeft"].number;
  EXPECT_FALSE(bobJson["sysopAttached"].boolean);
  EXPECT_GE(bobJson["idleSeconds"].number, 0);
  EXPECT_GE(bobJson["onlineSeconds"].number, 0);

  TestTerminal sysop(Encoding::Utf8);
  auto ambiguous = MonitorOn(sysop, {"1"});
  EXPECT_EQ(ambiguous->WaitForExitPumping(kWaitMs, {&sysop}), 1);
  // In the order of their pids, which need not be the order they started in: pids wrap.
  const bool adaFirst = ada.door->Pid() < bob.door->Pid();
  const std::string pids =
      adaFirst ? "pid " + adaPid + " pid " + bobPid : "pid " + bobPid + " pid " + adaPid;
  EXPECT_NE(
      ambiguous->Output().find("node 1 has 2 doors running: " + pids + "; choose one with --pid"),
      std::string::npos)
      << ambiguous->Output();

  TestTerminal chosen(Encoding::Utf8);
  auto monitor = MonitorOn(chosen, {"--pid", bobPid});
  ASSERT_TRUE(WaitUntil({&chosen}, [&] {
    return chosen.RowText(24).find("Bob Caller") != std::string::npos;
  })) << chosen.ScreenText();
  chosen.Send("b");
  ASSERT_TRUE(bob.caller.WaitForText("Your answer: b", kWaitMs)) << bob.caller.ScreenText();
  chosen.Send("\x1d");
  EXPECT_EQ(monitor->WaitForExitPumping(kWaitMs, {&chosen}), 0);
  EXPECT_FALSE(ScreenHolds(ada.caller, "Your answer: b"));
  EndCall(ada);
  EndCall(bob, "b");
}

TEST_F(OverviewTest, DetachingDuringAChatEndsTheChatForTheCaller) {
  Node& node = StartDoor(1, "Ada Caller");
  node.caller.Send("ha");
  ASSERT_TRUE(node.caller.WaitForText("Your answer: ha", kWaitMs));
  TestTerminal sysop(Encoding::Utf8);
  auto monitor = MonitorOn(sysop, {"1"});
  ASSERT_TRUE(WaitUntil({&sysop}, [&] { return ScreenHolds(sysop, "Your answer: ha"); }))
      << sysop.ScreenText();
  sysop.Send(Keys::kF10);
  ASSERT_TRUE(node.caller.WaitForText("Sysop CHAT active at ", kWaitMs))
      << node.caller.ScreenText();
  const auto json =
      testsupport::ParseJson(ListingUntil({"--json"}, Holding({"\"activity\": \"chat\""})));
  ASSERT_TRUE(json.has_value());
  ASSERT_EQ((*json)["nodes"].items.size(), 1u);
  EXPECT_EQ((*json)["nodes"].items[0]["activity"].text, "chat");
  EXPECT_TRUE((*json)["nodes"].items[0]["sysopAttached"].boolean);

  sysop.Send("\x1d");
  EXPECT_EQ(monitor->WaitForExitPumping(kWaitMs, {&sysop, &node.caller}), 0);
  ASSERT_TRUE(node.caller.WaitForText("Sysop CHAT ended at ", kWaitMs)) << node.caller.ScreenText();
  ASSERT_TRUE(node.caller.WaitForText("Press (ENTER) to Continue", kWaitMs))
      << node.caller.ScreenText();
  node.caller.Send(Keys::kEnter);
  ASSERT_TRUE(WaitUntil({}, [&] {
    return ScreenHolds(node.caller, "Your answer: ha") && !ScreenHolds(node.caller, "CHAT");
  })) << node.caller.ScreenText();
  EndCall(node, "ha");
}

TEST_F(OverviewTest, ANameWithEscapeSequencesReachesTheSysopAsGlyphsOnly) {
  Node& node = StartDoor(1, kEscapeName);
  const std::string listing = ListingUntil({"--list"}, Holding({"OWNED"}));
  EXPECT_EQ(listing.find('\x1b'), std::string::npos) << listing;
  EXPECT_EQ(listing.find('\x07'), std::string::npos) << listing;
  EXPECT_NE(listing.find(kEscapeNameGlyphs), std::string::npos) << listing;

  TestTerminal sysop(Encoding::Utf8);
  auto monitor = MonitorOn(sysop, {});
  ASSERT_TRUE(WaitUntil({&sysop}, [&] { return !RowWith(sysop, "OWNED").empty(); }))
      << sysop.ScreenText();
  // The cells hold the name's own bytes, drawn as their glyphs; no sequence of it went out.
  EXPECT_NE(RowWith(sysop, "OWNED").find(kEscapeName), std::string::npos);
  EXPECT_EQ(sysop.Received().find("\x1b]2;"), std::string::npos);
  EXPECT_EQ(sysop.Received().find('\x07'), std::string::npos);
  sysop.Send("q");
  EXPECT_EQ(monitor->WaitForExitPumping(kWaitMs, {&sysop}), 0);
  EndCall(node);
}

}  // namespace
