/*
 * Shows screen files on the sysop's console and the caller's line in two ways. One reads lines,
 * looks first for cursor movements, and then either sends the file as one text or pages it through
 * PieceSender with a prompt between pages. The other sends raw bytes in pieces sized by the line's
 * speed, looking for abort keys before and during a piece. Both trim the name, return early on a
 * missing file, set the node activity while they run, and end by restarting the idle clock and
 * showing an optional prompt.
 */
#include "lintel/show_text_file.h"

#include <array>
#include <string_view>

#include "display/carrier_watch.h"
#include "display/file_exists.h"
#include "display/idle_clock.h"
#include "display/wait_seconds.h"
#include "display/write_text.h"
#include "getsys/drop_file_helpers.h"
#include "lintel/node_activity.h"
#include "lintel/prompts.h"
#include "lintel/session_error_trap.h"
#include "platform/clock.h"
#include "platform/console/keyboard.h"
#include "platform/console/local_console.h"
#include "platform/dos/dos_file.h"
#include "platform/input_waiting.h"
#include "platform/line/serial_line.h"
#include "platform/locations.h"
#include "platform/run_time_error.h"

namespace lintel {

namespace {

// Art drawn with cursor movements must go out as one text: line ends would break it.
bool MovesTheCursor(const std::string& line) {
  static constexpr std::array<std::string_view, 5> kMoves = {"\x1b[A", "\x1b[B", "\x1b[C", "\x1b[D",
                                                             "\x1b[S"};
  // Upper-casing lets ESC[s count as well as ESC[S. A sequence counts only in these exact forms,
  // with no number before the letter.
  const std::string upper = getsys::UpperCase(line);
  for (std::string_view move : kMoves) {
    if (upper.find(move) != std::string::npos) return true;
  }
  return false;
}

platform::DosFile OpenScreenFile(getsys::Session& session, const std::string& name,
                                 platform::FileMode mode, int16_t location) {
  return platform::DosFile::Open(session.io.paths, name, mode, location);
}

void Send(getsys::Session& session, std::string_view bytes) {
  session.io.line.CommSendString(bytes);
  display::CheckCarrierNotification(session);
}

// What goes to the caller, gathered into pieces of up to kScreenPieceBytes: the line gets a
// few large writes instead of one for every line.
class PieceSender {
 public:
  PieceSender(getsys::Session& session, bool remote) : session_(session), remote_(remote) {
    if (remote_) pending_.reserve(kScreenPieceBytes);
  }
  void Add(std::string_view bytes) {
    if (!remote_) return;
    // With 16000 bytes pending, 500 more would pass 16384, so the 16000 go out first and the 500
    // start a new piece.
    if (pending_.size() + bytes.size() > kScreenPieceBytes) Flush();
    // pending_ is empty whenever this holds, so a text this long can go straight out without
    // overtaking earlier ones.
    if (bytes.size() >= kScreenPieceBytes) {
      Send(session_, bytes);
      return;
    }
    pending_ += bytes;
  }
  // Must be called after the last Add, as nothing flushes on destruction. For a local session
  // pending_ stays empty and this does nothing.
  void Flush() {
    if (pending_.empty()) return;
    Send(session_, pending_);
    pending_.clear();
  }

 private:
  getsys::Session& session_;
  bool remote_;
  std::string pending_;
};

bool IsAbortKey(uint8_t key) {
  return key == 'Q' || key == 'q' || key == 'X' || key == 'x' || key == ' ';
}

// Sends a piece the caller may stop: a key that comes while the line makes the send wait is
// looked at at once. False on an abort key, with what the line has not taken dropped.
bool SendUnlessAborted(getsys::Session& session, std::string_view piece) {
  platform::SerialLine& line = session.io.line;
  bool done = line.CommSendUntilInput(piece);
  display::CheckCarrierNotification(session);
  while (!done) {
    // The send came back early because a key is waiting. A key that is no abort key is read and
    // dropped, and the empty send below goes on with what is still to be taken.
    if (IsAbortKey(line.CommReadChar())) {
      line.CommPurgeOutput();
      return false;
    }
    done = line.CommSendUntilInput({});
    display::CheckCarrierNotification(session);
  }
  return true;
}

}  // namespace

bool ScreenFileExists(getsys::Session& session, const std::string& fileName) {
  if (display::FileExists(session, fileName) != 0) return true;
  display::LineBreaks(session, 1);
  display::WriteText(session, "File not found!",
                     {.colour = 12, .bell = 1, .lineBreak = 1, .centre = 1});
  display::WaitSeconds(session, 2);
  return false;
}

void ShowTextFile(getsys::Session& session, std::string& fileName, int16_t pauseAfter,
                  int16_t clearFirst) {
  SessionErrorTrap(session, [&] {
    getsys::SessionRecord& r = session.record;
    fileName = getsys::TrimBlanks(fileName);
    if (!ScreenFileExists(session, fileName)) return;
    const NodeActivityScope activity(session, platform::NodeActivity::kScreenFile, fileName);
    if (clearFirst == 1) {
      display::ClearScreen(session);
    } else {
      display::WriteText(session, "", {.colour = 15, .row = 1, .column = 1});
    }
    platform::LocalConsole& console = session.io.console;
    const bool remote = r.localMode == 0;

    bool positioned = false;
    {
      // This pass stops at the first movement found, and scan is destroyed before the file is
      // opened again from the start.
      platform::DosFile scan = OpenScreenFile(session, fileName, platform::FileMode::Input,
                                              platform::location::kShowTextFile);
      while (!positioned && !scan.AtEnd())
        positioned = MovesTheCursor(scan.ReadLine(platform::location::kShowTextFile));
    }

    platform::DosFile file = OpenScreenFile(session, fileName, platform::FileMode::Input,
                                            platform::location::kShowTextFile);
    if (positioned) {
      std::string joined;
      int16_t lines = 0;
      while (!file.AtEnd()) {
        joined += file.ReadLine(platform::location::kShowTextFile);
        // Checked after each line, so a huge file ends in the error trap as out of string space
        // instead of growing without bound.
        if (joined.size() > getsys::kLongestText) {
          throw platform::RunTimeError{platform::kOutOfStringSpace,
                                       platform::location::kShowTextFile};
        }
        ++lines;
      }
      if (r.displayOn == -1) console.WriteConsole(joined + "\r\n");
      if (remote) Send(session, joined + std::string(1, '\0'));
      r.cursorRow = lines;
    } else {
      PieceSender sender(session, remote);
      // The length is given because the text begins with a zero byte; without it the string would
      // be empty.
      const std::string lineEnd("\0\r\n", 3);
      int page = 1;
      while (!file.AtEnd()) {
        const std::string line = file.ReadLine(platform::location::kShowTextFile);
        if (r.displayOn == -1) {
          console.SetColour(15, 0);
          console.WriteConsole(line + "\r\n");
        }
        sender.Add(line);
        sender.Add(lineEnd);
        ++r.cursorRow;
        r.cursorCol = 1;
        // page starts at 1, so it reaches 22 after 21 lines; a file of exactly 21 lines therefore
        // prompts as well. The flush puts the page out before its prompt.
        if (++page == 22) {
          sender.Flush();
          PressEnterOrExitPrompt(session);
          if (getsys::UpperCase(r.inputText) == "E") break;
          page = 1;
          display::ClearScreen(session);
        }
      }
      sender.Flush();
    }
    file.Close(platform::location::kShowTextFile);
    display::RestartIdleClock(session);
    if (pauseAfter == 1) PressEnterPrompt(session);
  });
}

void SendScreenFile(getsys::Session& session, std::string& fileName, int16_t pauseAfter,
                    int16_t abortable) {
  SessionErrorTrap(session, [&] {
    getsys::SessionRecord& r = session.record;
    fileName = getsys::TrimBlanks(fileName);
    if (!ScreenFileExists(session, fileName)) return;
    const NodeActivityScope activity(session, platform::NodeActivity::kScreenFile, fileName);
    platform::LocalConsole& console = session.io.console;
    // The file may use all 25 rows while it is drawn; the 23-row window is set again at the end.
    console.SetTextWindow(1, 25);
    const bool remote = r.localMode == 0;

    platform::DosFile file = OpenScreenFile(session, fileName, platform::FileMode::Binary,
                                            platform::location::kSendScreenFile);
    const int64_t size = file.Length();
    // Every byte goes out, the last one included: the sysop's art is sent as it was made.
    // Both sides' keys are looked at before each piece, read only when one is waiting.
    for (int64_t position = 1; position <= size;) {
      bool stop = false;
      // Without abortable the caller's key is not read here and stays waiting.
      if (remote && abortable == 1 && platform::InputWaiting(session.io.line)) {
        stop = IsAbortKey(session.io.line.CommReadChar());
      }
      // A local key of any kind stops the file, not just Q, X or blank. The abortable test comes
      // last, so when it fails the key has still been taken from the keyboard and is dropped.
      if (!stop && platform::InputWaiting(session.io.keyboard) &&
          !session.io.keyboard.ReadKey().empty() && abortable == 1) {
        stop = true;
      }
      if (stop) {
        // The caller asked for the rest not to come: neither does what the line still holds.
        if (remote) session.io.line.CommPurgeOutput();
        break;
      }
      const size_t pieceBytes = remote ? ScreenPieceBytes(session) : kScreenPieceBytes;
      const std::string piece =
          file.ReadAt(position, pieceBytes, platform::location::kSendScreenFile);
      // Positions count from 1 and advance by the size asked for, so a short last read still ends
      // the loop: 40000 bytes in pieces of 16384 are read at 1, 16385 and 32769, the last giving
      // 7232.
      position += static_cast<int64_t>(pieceBytes);
      if (r.displayOn == -1) console.WriteConsole(piece);
      if (remote) {
        const int64_t sendStart = session.io.clock.MonotonicMs();
        if (abortable == 1) {
          stop = !SendUnlessAborted(session, piece);
        } else {
          Send(session, piece);
        }
        // A piece of 16384 bytes that took 4000 ms gives 4096 bytes a second, and so a next piece
        // of 4096 where the port reports no speed.
        NoteScreenPieceSent(session, piece.size(), session.io.clock.MonotonicMs() - sendStart);
        if (stop) break;
      }
    }
    console.SetTextWindow(1, 23);
    file.Close(platform::location::kSendScreenFile);
    display::RestartIdleClock(session);
    if (pauseAfter == 1) PressEnterPrompt(session);
  });
}

}  // namespace lintel
