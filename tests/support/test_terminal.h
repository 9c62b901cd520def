#pragma once

#include <iosfwd>
#include <string>
#include <string_view>
#include <utility>

#include "platform/unique_fd.h"

struct VTerm;
struct VTermScreen;

namespace testsupport {

// What a sysop's terminal sends for the keys the door knows.
namespace Keys {
inline constexpr std::string_view kEscape = "\x1b";
inline constexpr std::string_view kEnter = "\r";
inline constexpr std::string_view kBackspace = "\x7f";
inline constexpr std::string_view kUp = "\x1b[A";
inline constexpr std::string_view kDown = "\x1b[B";
inline constexpr std::string_view kRight = "\x1b[C";
inline constexpr std::string_view kLeft = "\x1b[D";
inline constexpr std::string_view kHome = "\x1b[H";
inline constexpr std::string_view kEnd = "\x1b[F";
inline constexpr std::string_view kF1 = "\x1bOP";
inline constexpr std::string_view kF2 = "\x1bOQ";
inline constexpr std::string_view kF3 = "\x1bOR";
inline constexpr std::string_view kF4 = "\x1bOS";
inline constexpr std::string_view kF5 = "\x1b[15~";
inline constexpr std::string_view kF6 = "\x1b[17~";
inline constexpr std::string_view kF7 = "\x1b[18~";
inline constexpr std::string_view kF8 = "\x1b[19~";
inline constexpr std::string_view kF9 = "\x1b[20~";
inline constexpr std::string_view kF10 = "\x1b[21~";
inline constexpr std::string_view kAltN = "\x1bn";
inline constexpr std::string_view kAltX = "\x1bx";
}  // namespace Keys

// How the program under test encodes what it sends: a caller's terminal speaks CP437, the
// sysop's console is painted in UTF-8.
enum class Encoding { Cp437, Utf8 };

// A cell's look in PC colour numbers (black, blue, green, cyan, red, magenta, brown, white;
// +8 bright).
struct Colours {
  int fg = 7;
  int bg = 0;
  bool blink = false;
  bool bold = false;
  friend bool operator==(const Colours&, const Colours&) = default;
};
std::ostream& operator<<(std::ostream& out, const Colours& colours);

// The far end of a line: a pseudo-terminal whose master side is read into an 80 x 25 libvterm
// screen, while the program under test opens SlavePath(). It answers the cursor-position
// query (ESC[6n) as a real terminal does, and the RIP query (ESC[!) when told to; nothing
// else goes back to the program except what Send() types.
class TestTerminal {
 public:
  static constexpr int kRows = 25;
  static constexpr int kColumns = 80;

  explicit TestTerminal(Encoding encoding = Encoding::Cp437);
  // A terminal of another size (a sysop's window smaller or larger than the PC screen).
  TestTerminal(Encoding encoding, int rows, int columns);
  ~TestTerminal();
  TestTerminal(const TestTerminal&) = delete;
  TestTerminal& operator=(const TestTerminal&) = delete;

  // The device the program opens (LINTEL_COM1, LINTEL_CONSOLE or its standard streams).
  const std::string& SlavePath() const { return slavePath_; }
  // Our own slave descriptor keeps the line up until the program has opened it; once it
  // runs, drop it so the program's close is seen as a hang-up here and ours is not in the way.
  void CloseSlave();

  void SetAnswersCursorQuery(bool answers) { answersCursorQuery_ = answers; }
  // The reply to ESC[! (for example "RIPSCRIP015400"); empty means a terminal without RIP.
  void SetRipReply(std::string reply) { ripReply_ = std::move(reply); }

  // Waits up to `timeoutMs` for output of the program, then takes in all that is there.
  // True when something arrived.
  bool Pump(int timeoutMs);
  // Types `bytes` (the caller's or the sysop's keys), taking in output meanwhile so a
  // program that is itself blocked on writing can go on.
  void Send(std::string_view bytes);

  // Pump until a row of the screen holds `text` (CP437 bytes) or `timeoutMs` has passed.
  bool WaitForText(std::string_view text, int timeoutMs);
  // Pump until the bytes received since the last ClearReceived() hold `bytes`.
  bool WaitForBytes(std::string_view bytes, int timeoutMs);

  // Every byte the program sent, as sent.
  const std::string& Received() const { return received_; }
  void ClearReceived() { received_.clear(); }

  // The sysop drags the window to a new size: the program gets SIGWINCH and sees the new size.
  void Resize(int rows, int columns);
  int Rows() const { return rows_; }
  int Columns() const { return columns_; }
  // Row `row` (1-25) as 80 CP437 bytes (or the terminal's size), trailing blanks kept.
  std::string RowText(int row) const;
  // The 25 rows without trailing blanks, joined by '\n'.
  std::string ScreenText() const;
  // The colours of the cell at `row`, `column` (both from 1). A reversed cell reports the
  // colours shown, with the intensity kept on the foreground as on a PC.
  Colours CellColours(int row, int column) const;
  // The cursor, from 1.
  int CursorRow() const;
  int CursorColumn() const;
  bool CursorVisible() const { return cursorVisible_; }
  int BellCount() const { return bells_; }

  // The line's output stops (true) or goes on (false), as XOFF and XON stop a serial port's:
  // the program's writes find no room meanwhile, and a pseudo-terminal gives no program
  // XON/XOFF of its own. False when the line could not be reached.
  bool StopOutput(bool stopped);

  // The caller drops the line: the master closes, the program sees the hang-up. The last
  // screen stays readable.
  void HangUp();
  bool HungUp() const { return !master_.IsOpen(); }

  // For waiting on several terminals at once: the master descriptor (-1 after HangUp), and
  // whether the last read found no program on the slave side.
  int MasterFd() const { return master_.Get(); }
  bool SlaveSideClosed() const { return slaveSideClosed_; }

 private:
  void TakeIn(std::string_view bytes);
  void Feed(std::string_view bytes);
  void AnswerCursorQuery();
  bool WriteOutgoing();
  bool ReadAvailable();

  friend struct ScreenEvents;

  // libvterm 0.1.4 must not see what it cannot take (see console_feed_guard.h): control
  // sequences are collected here and checked before they go in.
  void FeedGuarded(std::string_view utf8);

  Encoding encoding_;
  int rows_ = kRows;
  int columns_ = kColumns;
  std::string heldSequence_;
  bool heldSequenceTruncated_ = false;
  bool printedSomething_ = false;
  platform::UniqueFd master_;
  platform::UniqueFd slave_;
  std::string slavePath_;
  VTerm* vterm_ = nullptr;
  VTermScreen* screen_ = nullptr;
  bool answersCursorQuery_ = true;
  std::string ripReply_;
  std::string pendingEscape_;
  std::string outgoing_;
  std::string received_;
  bool slaveSideClosed_ = false;
  bool cursorVisible_ = true;
  int bells_ = 0;
};

}  // namespace testsupport
