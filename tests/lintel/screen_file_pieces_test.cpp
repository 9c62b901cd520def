// Screens go to the line in large pieces: what the caller receives is the same byte for byte
// as when each line (ShowTextFile) or each 256-byte block (SendScreenFile) was sent by
// itself, and an abort key still stops a long send within one piece.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "display/write_text.h"
#include "getsys/drop_file_helpers.h"
#include "lintel/prompts.h"
#include "lintel/show_text_file.h"
#include "platform/dos/dos_file.h"
#include "platform/services.h"
#include "tests/support/temp_directory.h"
#include "tests/support/test_services.h"

namespace lintel {
namespace {

namespace fs = std::filesystem;

const fs::path kSamples = fs::path(LINTEL_SOURCE_DIR) / "samples";

void PrepareCall(getsys::Session& session) {
  auto& r = session.record;
  r.userName = "JOHN DOE";
  r.bbsProgramName = "WILDCAT";
  r.minutesAtStart = 60;
  r.minutesLeft = 60;
  r.logonMinute = platform::MinutesOfDay(session.io.clock.Now());
  r.doorStartMinute = r.logonMinute;
  r.keyboardTimeoutSeconds = 300;
  r.dropFileKind = getsys::kGtuserBbs;
}

// The line of a test that counts what the door does with it: sends (and their sizes), reads,
// and which makes `key` arrive once `after` bytes have been sent.
class WatchedLine final : public platform::SerialLine {
 public:
  explicit WatchedLine(testsupport::ScriptedLine& line) : line_(line) {}

  void ArriveAfter(size_t after, std::string key) {
    arriveAfter_ = after;
    key_ = std::move(key);
  }

  void CommOpen(int16_t port, int16_t& statusOrIrq, int16_t dataBits, int16_t parity, int32_t baud,
                int16_t handshake, int16_t fossilMode) override {
    line_.CommOpen(port, statusOrIrq, dataBits, parity, baud, handshake, fossilMode);
  }
  void CommClose() override { line_.CommClose(); }
  void CommPurgeInput() override { line_.CommPurgeInput(); }
  int16_t CommCharReady() override {
    ++reads;
    return line_.CommCharReady();
  }
  uint8_t CommReadChar() override {
    ++reads;
    return line_.CommReadChar();
  }
  int16_t CommCarrierLost() override { return line_.CommCarrierLost(); }
  void CommSendString(std::string_view text) override {
    line_.CommSendString(text);
    sends.push_back(text.size());
    if (!key_.empty() && line_.Sent().size() >= arriveAfter_) {
      line_.Arrive(key_);
      key_.clear();
    }
  }
  bool IsOpen() const override { return line_.IsOpen(); }
  bool CarrierLossRaised() const override { return line_.CarrierLossRaised(); }
  int PollDescriptor() const override { return line_.PollDescriptor(); }
  bool HasPendingInput() const override { return line_.HasPendingInput(); }
  std::optional<int64_t> NextArrivalMs() const override { return line_.NextArrivalMs(); }
  std::optional<int64_t> NextHangupMs() const override { return line_.NextHangupMs(); }

  int reads = 0;
  std::vector<size_t> sends;

 private:
  testsupport::ScriptedLine& line_;
  size_t arriveAfter_ = 0;
  std::string key_;
};

// The sysop's keyboard, on which `key` is pressed once `after` bytes have gone to the line.
class KeyAfterBytes final : public platform::Keyboard {
 public:
  KeyAfterBytes(const testsupport::ScriptedLine& line, size_t after, std::string key)
      : line_(line), after_(after), key_(std::move(key)) {}
  std::string ReadKey() override {
    if (!HasPendingInput()) return "";
    return std::exchange(key_, "");
  }
  int PollDescriptor() const override { return -1; }
  bool HasPendingInput() const override { return !key_.empty() && line_.Sent().size() >= after_; }

 private:
  const testsupport::ScriptedLine& line_;
  size_t after_;
  std::string key_;
};

std::string Bytes(size_t count) {
  std::string bytes;
  for (size_t i = 0; i < count; ++i) bytes += static_cast<char>((i * 31 + 7) % 256);
  return bytes;
}

class ScreenPiecesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = fs::current_path();
    fs::current_path(dir_.Path());
    PrepareCall(t_.session);
  }
  void TearDown() override { fs::current_path(previous_); }

  testsupport::TempDirectory dir_;
  fs::path previous_;
  testsupport::TestSession t_;
};

// What a caller got from ShowTextFile of `file` when each line went out by itself: the clear,
// then per line the line, NUL, CR LF, and after every 21 lines the page prompt (answered by
// Enter, so the next page starts on a cleared screen). The model runs the kit's own prompt
// and clear on a session of its own.
std::string SentLineByLine(const std::string& file, const std::string& name) {
  testsupport::TestSession other;
  PrepareCall(other.session);
  auto& r = other.session.record;
  display::ClearScreen(other.session);
  testsupport::TempDirectory copy;
  copy.WriteFile(name, file);
  platform::DosFile in = platform::DosFile::Open(other.io.paths, copy.PathOf(name).string(),
                                                 platform::FileMode::Input, 0);
  int page = 1;
  while (!in.AtEnd()) {
    other.io.line.CommSendString(in.ReadLine(0) + std::string("\0\r\n", 3));
    ++r.cursorRow;
    r.cursorCol = 1;
    if (++page == 22) {
      other.io.line.Arrive("\r");
      PressEnterOrExitPrompt(other.session);
      page = 1;
      display::ClearScreen(other.session);
    }
  }
  return other.io.line.Sent();
}

std::string ReadSample(const std::string& name) {
  std::ifstream in(kSamples / name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(ScreenPiecesTest, ShowTextFileSendsTheSameBytesAsLineByLine) {
  std::string numbered;
  for (int n = 1; n <= 20000; ++n) {
    numbered += "VORDIX CALLER NUMBER " + std::to_string(n) + std::string(9, ' ') + "/TALVERN\r\n";
  }
  struct Case {
    std::string name;
    std::string file;
  };
  const std::vector<Case> cases = {
      {"NOTIFYR.DAT", ReadSample("NOTIFYR.DAT")},
      {"TALVERN.RIP", ReadSample("TALVERN.RIP")},
      {"added.dat", ReadSample("added.dat")},
      {"GDBYEA.DAT", ReadSample("GDBYEA.DAT")},
      // The longest line a string holds, across two pieces.
      {"one long line", std::string(32767, 'w') + "\r\nend\r\n"},
      {"20,000 lines", numbered},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.file.empty());
    dir_.WriteFile("SCREEN.TXT", c.file);
    t_.io.line.ClearSent();
    const size_t pages = static_cast<size_t>(std::count(c.file.begin(), c.file.end(), '\n')) / 21;
    t_.io.line.Arrive(std::string(pages, '\r'));
    std::string name = "SCREEN.TXT";
    ShowTextFile(t_.session, name, 0, 1);
    EXPECT_EQ(t_.io.line.Sent(), SentLineByLine(c.file, "SCREEN.TXT"));
  }
}

// The sample screens and files around the piece size and beyond it go out whole and
// unchanged, abortable or not.
TEST_F(ScreenPiecesTest, SendScreenFileSendsEveryByteInOrder) {
  std::vector<std::string> files;
  for (const char* sample : {"talvern.bbs", "HELP.DAT", "NOTIFY.DAT", "TALVERN.ASC"}) {
    files.push_back(ReadSample(sample));
  }
  for (size_t size :
       {kScreenPieceBytes - 1, kScreenPieceBytes, kScreenPieceBytes + 1, size_t{4} << 20}) {
    files.push_back(Bytes(size));
  }
  for (const std::string& file : files) {
    for (int16_t abortable : {0, 1}) {
      SCOPED_TRACE(::testing::Message() << file.size() << " bytes, abortable " << abortable);
      ASSERT_FALSE(file.empty());
      dir_.WriteFile("ART.ANS", file);
      t_.io.line.ClearSent();
      std::string name = "ART.ANS";
      SendScreenFile(t_.session, name, 0, abortable);
      EXPECT_TRUE(t_.io.line.Sent() == file);
    }
  }
}

class ScreenAbortTest : public ScreenPiecesTest {
 protected:
  ScreenAbortTest() {
    dir_.WriteFile("BIG.ANS", Bytes(size_t{1} << 20));
    t_.io.line.ClearSent();
  }
  std::string name_ = "BIG.ANS";
};

TEST_F(ScreenAbortTest, AKeyTypedDuringAOneMegabyteSendStopsItWithinOnePiece) {
  struct Case {
    const char* name;
    std::string callerKey;
    std::string sysopKey;
  };
  const Case cases[] = {
      {"the caller's q", "q", ""},
      {"the caller's blank", " ", ""},
      {"the sysop's key", "", "k"},
      {"the sysop's extended key", "", std::string("\0\x44", 2)},
  };
  constexpr size_t kTypedAfter = 300001;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TestServices io;
    WatchedLine line(io.line);
    KeyAfterBytes keyboard(io.line, c.sysopKey.empty() ? SIZE_MAX : kTypedAfter, c.sysopKey);
    platform::Services services{io.clock, io.waiter, line,        io.console,
                                keyboard, io.paths,  io.commands, io.environment};
    getsys::Session session(services);
    PrepareCall(session);
    int16_t status = 0;
    line.CommOpen(1, status, 0, 0, 0, 3, 0);
    if (!c.callerKey.empty()) line.ArriveAfter(kTypedAfter, c.callerKey);
    SendScreenFile(session, name_, 0, 1);
    const size_t sent = io.line.Sent().size();
    EXPECT_GE(sent, kTypedAfter);
    EXPECT_LE(sent, kTypedAfter + kScreenPieceBytes);
    EXPECT_FALSE(io.line.HasPendingInput()) << "the key is consumed";
  }
}

// Nobody types: the line is written a piece at a time and never read.
TEST_F(ScreenAbortTest, NothingWaitingMeansNoReadAndLargeWrites) {
  testsupport::TestServices io;
  WatchedLine line(io.line);
  platform::Services services{io.clock,    io.waiter, line,        io.console,
                              io.keyboard, io.paths,  io.commands, io.environment};
  getsys::Session session(services);
  PrepareCall(session);
  int16_t status = 0;
  line.CommOpen(1, status, 0, 0, 0, 3, 0);
  SendScreenFile(session, name_, 0, 1);
  EXPECT_EQ(io.line.Sent().size(), size_t{1} << 20);
  EXPECT_EQ(line.reads, 0);
  EXPECT_EQ(line.sends,
            std::vector<size_t>((size_t{1} << 20) / kScreenPieceBytes, kScreenPieceBytes));
}

}  // namespace
}  // namespace lintel
