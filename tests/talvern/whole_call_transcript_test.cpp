// Every byte a caller receives in one whole call, for each presentation (ANSI, plain, RIP),
// compared with a transcript recorded from the built door: the banner, the menu keys, the
// sign-up, the list, the help and Q. The call runs from a fixed start on the faked clock, so
// no date or time in it changes from run to run; nothing is masked.
//
// To record the transcripts again after an intended change of what callers see:
//   LINTEL_RECORD_TRANSCRIPTS=1 build/bin/talvern_tests --gtest_filter='*WholeCall*'
// then read the difference of tests/talvern/transcripts/ before committing it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/crlf_lines.h"
#include "tests/support/door_process.h"
#include "tests/support/temp_directory.h"
#include "tests/support/test_terminal.h"
#include "tests/talvern/door_texts.h"

namespace {

using namespace talverntest;

namespace fs = std::filesystem;
using testsupport::DoorProcess;
using testsupport::TempDirectory;
using testsupport::TestTerminal;
namespace Keys = testsupport::Keys;

// Generous: a loaded machine may be slow, and every wait is for a condition.
constexpr int kWaitMs = 60000;

// The same start for every run (the sample DOOR.SYS's last call is the day before), five
// times as fast: the banner's and the closing screens' waits pass quickly while the menu's
// 120-second input time-out still leaves 24 seconds of real time per answer.
constexpr const char* kFixedClock = "@2026-12-21 20:30:00 x5";

const fs::path kTranscripts = fs::path(LINTEL_SOURCE_DIR) / "tests/talvern/transcripts";

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A RIP or plain screen as the door sends it line by line: each line, NUL, CR LF.
std::string SentLineByLine(const std::string& sampleName) {
  std::string sent;
  for (const std::string& line : testsupport::SplitCrLf(ReadBytes(kSamples / sampleName)))
    sent += line + std::string("\0\r\n", 3);
  return sent;
}

// Bytes as a C++ literal would show them, for failure messages.
std::string Visible(std::string_view bytes) {
  std::string text;
  for (unsigned char c : bytes) {
    if (c == '\x1b') {
      text += "\\e";
    } else if (c == '\r') {
      text += "\\r";
    } else if (c == '\n') {
      text += "\\n\n";
    } else if (c < 32 || c >= 127) {
      text += "\\x" + std::string(1, "0123456789abcdef"[c >> 4]) + "0123456789abcdef"[c & 15];
    } else {
      text += static_cast<char>(c);
    }
  }
  return text;
}

// One step of a call: wait until the caller has received `pieces` in this order since the
// last keys (and, where the prompt prints nothing, until the cursor stands at `cursorRow`,
// `cursorColumn`), then type `keys`. After the last step the door ends by itself.
struct Step {
  std::vector<std::string> pieces;
  std::string keys;
  int cursorRow = 0;
  int cursorColumn = 0;
};

struct Call {
  const char* name;  // also the transcript's file name, <name>.bin
  bool answersCursorQuery;
  const char* ripReply;
  const char* doorSysGraphics;  // line 20 of DOOR.SYS
  std::function<std::vector<Step>()> steps;
};

std::string Answer(std::string_view keys) {
  return std::string(keys) + std::string(Keys::kEnter);
}

// The ANSI and the plain menu share their keys; the plain one also takes P.
std::vector<Step> TextMenuCall(bool plain) {
  const std::string enter(Keys::kEnter);
  const std::string prompt(kPrompt);
  const std::string enterPrompt(kEnterPrompt);
  std::vector<Step> steps{
      {{"LOADING TALVERN", enterPrompt}, enter},
      {{prompt}, Answer("Z")},  // refused: the prompt again
      {{prompt}, Answer("")},   // the menu again
      {{prompt}, Answer(plain ? "a" : "A")},
      {{std::string(kAdded), prompt}, Answer("V")},
      {{kJohnDoeLine, enterPrompt}, enter},
      {{enterPrompt}, enter},
      {{prompt}, Answer("h")},
      {{enterPrompt}, enter},
  };
  if (plain) steps.push_back({{prompt}, Answer("P")});
  steps.push_back({{prompt}, Answer("Q")});
  steps.push_back({{std::string(kNotifyText), enterPrompt}, enter});
  return steps;
}

std::vector<Step> RipCall() {
  const std::string ripMenu = SentLineByLine("TALVERN.RIP");
  const std::string prompt(kPrompt);
  return {
      {{" LOADING TALVERN..", ripMenu}, Answer("A"), 21, 4},
      {{SentLineByLine("added.dat"), ripMenu}, Answer("v"), 21, 4},
      {{kJohnDoeLine + std::string("\0\r\n", 3), std::string(kEnterPrompt)},
       std::string(Keys::kEnter)},
      {{ripMenu}, Answer("H"), 21, 4},
      {{SentLineByLine("HELPR.DAT"), prompt}, Answer("c")},
      {{ripMenu}, Answer("Q"), 21, 4},
      {{SentLineByLine("NOTIFYR.DAT"), prompt}, Answer("Q")},  // only C ends the wait
      {{prompt}, Answer("c")},
  };
}

void PrintTo(const Call& call, std::ostream* out) {
  *out << call.name;
}

const Call kCalls[] = {
    {"ansi", true, "", nullptr, [] { return TextMenuCall(false); }},
    {"plain", false, "", "NG", [] { return TextMenuCall(true); }},
    {"rip", true, "RIPSCRIP015400", "NG", RipCall},
};

class WholeCallTranscriptTest : public ::testing::TestWithParam<Call> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(kDoorPath)) << kDoorPath << " is not built";
    ASSERT_FALSE(DoorProcess::FaketimeLibrary().empty()) << "libfaketime is not installed";
    fs::copy(kSamples, directory_.Path(), fs::copy_options::recursive);
  }

  // True once `pieces` have arrived in order since `mark` (and the cursor is where asked).
  bool Reached(const Step& step, size_t mark) const {
    size_t at = mark;
    for (const std::string& piece : step.pieces) {
      at = caller_.Received().find(piece, at);
      if (at == std::string::npos) return false;
      at += piece.size();
    }
    return step.cursorRow == 0 ||
           (caller_.CursorRow() == step.cursorRow && caller_.CursorColumn() == step.cursorColumn);
  }

  bool PumpUntil(const std::function<bool()>& condition) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    while (!condition()) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      caller_.Pump(50);
    }
    return true;
  }

  TempDirectory directory_{"transcript"};
  TestTerminal caller_;
};

TEST_P(WholeCallTranscriptTest, CallerReceivesTheRecordedBytes) {
  const Call& call = GetParam();
  caller_.SetAnswersCursorQuery(call.answersCursorQuery);
  caller_.SetRipReply(call.ripReply);
  if (call.doorSysGraphics != nullptr) {
    std::vector<std::string> lines =
        testsupport::SplitCrLf(directory_.ReadFile("node1/DOOR.SYS").value_or(""));
    ASSERT_GE(lines.size(), 20u);
    lines[19] = call.doorSysGraphics;
    std::string doorSys;
    for (const std::string& line : lines) doorSys += line + "\r\n";
    directory_.WriteFile("node1/DOOR.SYS", doorSys);
  }

  auto env = DoorProcess::BasicEnvironment();
  env["LINTEL_DRIVE_C"] = directory_.Path();
  env["LINTEL_COM1"] = caller_.SlavePath();
  env["LINTEL_CONSOLE"] = "none";
  env["LINTEL_MONITOR"] = "off";
  env["TZ"] = "UTC";
  DoorProcess door({kDoorPath, "TALVERN.CFG", "/FD"}, env, directory_.Path());
  door.UseFaketime(kFixedClock);
  ASSERT_TRUE(door.Start({&caller_})) << door.StartError();

  size_t mark = 0;
  int number = 0;
  for (const Step& step : call.steps()) {
    ++number;
    ASSERT_TRUE(PumpUntil([&] { return Reached(step, mark); }))
        << "step " << number << " waited for \"" << Visible(step.pieces.back())
        << "\"; since the last keys:\n"
        << Visible(caller_.Received().substr(std::min(mark, caller_.Received().size())))
        << "\nprogram output:\n"
        << door.Output();
    mark = caller_.Received().size();
    caller_.Send(step.keys);
  }
  ASSERT_EQ(door.WaitForExitPumping(kWaitMs, {&caller_}), 0) << door.Output();
  // What was still on its way when the door ended.
  while (caller_.Pump(200)) {
  }

  const std::string& received = caller_.Received();
  const fs::path transcript = kTranscripts / (std::string(call.name) + ".bin");
  if (std::getenv("LINTEL_RECORD_TRANSCRIPTS") != nullptr) {
    fs::create_directories(kTranscripts);
    std::ofstream(transcript, std::ios::binary | std::ios::trunc) << received;
    GTEST_SKIP() << "recorded " << transcript << " (" << received.size() << " bytes)";
  }
  ASSERT_TRUE(fs::exists(transcript)) << transcript << " is missing";
  const std::string expected = ReadBytes(transcript);
  if (received == expected) return;
  const size_t first =
      static_cast<size_t>(std::mismatch(received.begin(),
                                        received.begin() + static_cast<std::ptrdiff_t>(std::min(
                                                               received.size(), expected.size())),
                                        expected.begin())
                              .first -
                          received.begin());
  const size_t from = first < 200 ? 0 : first - 200;
  ADD_FAILURE() << "the caller's bytes differ from " << transcript << " at byte " << first
                << " (received " << received.size() << ", recorded " << expected.size()
                << ");\nrecorded:\n"
                << Visible(std::string_view(expected).substr(from, 400)) << "\nreceived:\n"
                << Visible(std::string_view(received).substr(from, 400));
}

INSTANTIATE_TEST_SUITE_P(Presentations, WholeCallTranscriptTest, ::testing::ValuesIn(kCalls),
                         [](const ::testing::TestParamInfo<Call>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
