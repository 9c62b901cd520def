#include "tests/support/test_terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <limits>
#include <ostream>

#include "platform/console/console_feed_guard.h"
#include "platform/console/cp437.h"

namespace testsupport {

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr char kEsc = '\x1b';
constexpr std::string_view kCursorQuery = "\x1b[6n";
constexpr std::string_view kRipQuery = "\x1b[!";
// How long a program may leave what we type unread before the test is failed.
constexpr int kSendTimeoutMs = 10000;
// How often to look again while the program has the slave side closed (poll reports the
// hang-up at once then, so there is nothing to sleep on).
constexpr int kClosedSlaveRetryMs = 10;
// Reads taken in one pass, so Pump returns even while a program writes without pause.
constexpr int kReadsPerPass = 16;

int RemainingMs(SteadyClock::time_point deadline) {
  auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, INT_MAX));
}

SteadyClock::time_point DeadlineIn(int timeoutMs) {
  return SteadyClock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
}

// The terminal's own answers are what the test configures; libvterm's are dropped.
void DiscardVtermOutput(const char*, size_t, void*) {}

int PcFromAnsiIndex(int index) {
  static constexpr std::array<int, 8> kPcOrder = {0, 4, 2, 6, 1, 5, 3, 7};
  return kPcOrder[index & 7] + (index >= 8 ? 8 : 0);
}

// 256-colour and RGB colours come out as the nearest of the sixteen.
int NearestPcColour(const VTermScreen* screen, VTermState* state, VTermColor colour) {
  vterm_screen_convert_color_to_rgb(screen, &colour);
  int best = 0;
  long bestDistance = std::numeric_limits<long>::max();
  for (int index = 0; index < 16; ++index) {
    VTermColor candidate;
    vterm_state_get_palette_color(state, index, &candidate);
    vterm_state_convert_color_to_rgb(state, &candidate);
    long dr = long{colour.rgb.red} - candidate.rgb.red;
    long dg = long{colour.rgb.green} - candidate.rgb.green;
    long db = long{colour.rgb.blue} - candidate.rgb.blue;
    long distance = dr * dr + dg * dg + db * db;
    if (distance < bestDistance) {
      bestDistance = distance;
      best = index;
    }
  }
  return PcFromAnsiIndex(best);
}

int PcColour(const VTermScreen* screen, VTermState* state, const VTermColor& colour, bool isDefault,
             int defaultPc) {
  if (isDefault) return defaultPc;
  if (VTERM_COLOR_IS_INDEXED(&colour) && colour.indexed.idx < 16) {
    return PcFromAnsiIndex(colour.indexed.idx);
  }
  return NearestPcColour(screen, state, colour);
}

}  // namespace

struct ScreenEvents {
  static int SetTermProp(VTermProp prop, VTermValue* value, void* user) {
    auto* terminal = static_cast<TestTerminal*>(user);
    if (prop == VTERM_PROP_CURSORVISIBLE) terminal->cursorVisible_ = value->boolean != 0;
    return 1;
  }
  static int Bell(void* user) {
    ++static_cast<TestTerminal*>(user)->bells_;
    return 1;
  }
};

namespace {
const VTermScreenCallbacks kScreenCallbacks = {
    .damage = nullptr,
    .moverect = nullptr,
    .movecursor = nullptr,
    .settermprop = &ScreenEvents::SetTermProp,
    .bell = &ScreenEvents::Bell,
    .resize = nullptr,
    .sb_pushline = nullptr,
    .sb_popline = nullptr,
};
}  // namespace

TestTerminal::TestTerminal(Encoding encoding) : TestTerminal(encoding, kRows, kColumns) {}

TestTerminal::TestTerminal(Encoding encoding, int rows, int columns)
    : encoding_(encoding), rows_(rows), columns_(columns) {
  vterm_ = vterm_new(rows_, columns_);
  vterm_set_utf8(vterm_, 1);
  vterm_output_set_callback(vterm_, &DiscardVtermOutput, nullptr);
  // Bold is made bright in CellColours, not by libvterm: libvterm 0.1.4 brightens the colour
  // index on bold but leaves it bright after ESC[22m, so a later normal cell would read bright.
  vterm_state_set_bold_highbright(vterm_obtain_state(vterm_), 0);
  screen_ = vterm_obtain_screen(vterm_);
  vterm_screen_set_callbacks(screen_, &kScreenCallbacks, this);
  // A program that leaves the alternate screen shows what the normal one holds, as xterm does.
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_reset(screen_, 1);

  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows_);
  size.ws_col = static_cast<unsigned short>(columns_);
  int master = -1;
  int slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
    ADD_FAILURE() << "openpty: " << std::strerror(errno);
    return;
  }
  master_.Reset(master);
  slave_.Reset(slave);
  // The program opens the slave by its path; it must not inherit our descriptors.
  fcntl(master_.Get(), F_SETFD, FD_CLOEXEC);
  fcntl(slave_.Get(), F_SETFD, FD_CLOEXEC);
  fcntl(master_.Get(), F_SETFL, fcntl(master_.Get(), F_GETFL) | O_NONBLOCK);
  // Nothing may be translated or echoed before the program sets the line up itself.
  termios mode{};
  tcgetattr(slave_.Get(), &mode);
  cfmakeraw(&mode);
  tcsetattr(slave_.Get(), TCSANOW, &mode);
  std::array<char, 128> name{};
  if (ptsname_r(master_.Get(), name.data(), name.size()) != 0) {
    ADD_FAILURE() << "ptsname_r: " << std::strerror(errno);
    return;
  }
  slavePath_ = name.data();
}

void TestTerminal::Resize(int rows, int columns) {
  rows_ = rows;
  columns_ = columns;
  vterm_set_size(vterm_, rows_, columns_);
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows_);
  size.ws_col = static_cast<unsigned short>(columns_);
  if (master_.IsOpen()) ioctl(master_.Get(), TIOCSWINSZ, &size);
}

TestTerminal::~TestTerminal() {
  CloseSlave();
  master_.Reset();
  vterm_free(vterm_);
}

void TestTerminal::CloseSlave() {
  slave_.Reset();
}

bool TestTerminal::StopOutput(bool stopped) {
  const int fd = open(slavePath_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  const bool done = tcflow(fd, stopped ? TCOOFF : TCOON) == 0;
  close(fd);
  return done;
}

void TestTerminal::HangUp() {
  CloseSlave();
  master_.Reset();
  outgoing_.clear();
}

bool TestTerminal::ReadAvailable() {
  bool got = false;
  std::array<char, 4096> buffer;
  for (int reads = 0; master_.IsOpen() && reads < kReadsPerPass; ++reads) {
    ssize_t n = read(master_.Get(), buffer.data(), buffer.size());
    if (n > 0) {
      got = true;
      slaveSideClosed_ = false;
      TakeIn(std::string_view(buffer.data(), static_cast<size_t>(n)));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // EIO (or 0) means no one has the slave open now: nothing more to read, not a fault;
    // the program may still open it later.
    if (n == 0 || errno == EIO) slaveSideClosed_ = true;
    break;
  }
  return got;
}

bool TestTerminal::WriteOutgoing() {
  while (master_.IsOpen() && !outgoing_.empty()) {
    ssize_t n = write(master_.Get(), outgoing_.data(), outgoing_.size());
    if (n > 0) {
      outgoing_.erase(0, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;
  }
  return outgoing_.empty();
}

bool TestTerminal::Pump(int timeoutMs) {
  auto deadline = DeadlineIn(timeoutMs);
  bool got = false;
  while (master_.IsOpen()) {
    WriteOutgoing();
    pollfd watch{master_.Get(), POLLIN, 0};
    if (!outgoing_.empty()) watch.events |= POLLOUT;
    int ready = poll(&watch, 1, got ? 0 : RemainingMs(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    if ((watch.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) && ReadAvailable()) {
      // Take in what follows at once too, but a program that never pauses cannot hold us
      // past the deadline.
      got = true;
      if (RemainingMs(deadline) == 0) break;
      continue;
    }
    if (got) break;
    int left = RemainingMs(deadline);
    if (left == 0) break;
    // Ready but nothing to read: no one has the slave open, which poll reports at once.
    poll(nullptr, 0, std::min(left, kClosedSlaveRetryMs));
  }
  WriteOutgoing();
  return got;
}

void TestTerminal::Send(std::string_view bytes) {
  if (!master_.IsOpen()) return;
  outgoing_.append(bytes);
  auto deadline = DeadlineIn(kSendTimeoutMs);
  while (master_.IsOpen() && !WriteOutgoing()) {
    if (RemainingMs(deadline) == 0) {
      ADD_FAILURE() << "the program left " << outgoing_.size() << " typed bytes unread";
      outgoing_.clear();
      return;
    }
    Pump(0);
    pollfd watch{master_.Get(), POLLOUT, 0};
    poll(&watch, 1, std::min(RemainingMs(deadline), 20));
  }
}

void TestTerminal::TakeIn(std::string_view bytes) {
  received_.append(bytes);
  // Text before a query reaches the screen first, so the cursor answered is the one the
  // program's output has put there. A query split over two reads is held until complete.
  std::string plain;
  for (char c : bytes) {
    if (pendingEscape_.empty()) {
      if (c == kEsc) {
        pendingEscape_ = c;
      } else {
        plain += c;
      }
      continue;
    }
    pendingEscape_ += c;
    if (pendingEscape_ == kCursorQuery) {
      plain += pendingEscape_;
      pendingEscape_.clear();
      Feed(plain);
      plain.clear();
      if (answersCursorQuery_) AnswerCursorQuery();
      continue;
    }
    if (pendingEscape_ == kRipQuery) {
      // A RIP terminal takes the query whole; a plain one sees the bytes as they come.
      if (ripReply_.empty())
        plain += pendingEscape_;
      else
        outgoing_ += ripReply_;
      pendingEscape_.clear();
      continue;
    }
    bool stillPrefix =
        kCursorQuery.starts_with(pendingEscape_) || kRipQuery.starts_with(pendingEscape_);
    if (stillPrefix) continue;
    plain.append(pendingEscape_, 0, pendingEscape_.size() - 1);
    pendingEscape_.clear();
    if (c == kEsc) {
      pendingEscape_ = c;
    } else {
      plain += c;
    }
  }
  Feed(plain);
}

void TestTerminal::Feed(std::string_view bytes) {
  if (bytes.empty()) return;
  if (encoding_ == Encoding::Cp437) {
    FeedGuarded(platform::Cp437ToUtf8(bytes, /*controlsStayControls=*/true));
  } else {
    FeedGuarded(bytes);
  }
}

void TestTerminal::FeedGuarded(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (char c : utf8) {
    if (heldSequence_.empty()) {
      if (c == kEsc) {
        heldSequence_ = c;
        heldSequenceTruncated_ = false;
      } else {
        if (static_cast<unsigned char>(c) >= 0x20) printedSomething_ = true;
        out += c;
      }
      continue;
    }
    if (heldSequence_.size() == 1 || heldSequence_[1] != '[') {
      // ESC and its intermediates: passed when one final byte follows ESC, else dropped.
      const auto byte = static_cast<unsigned char>(c);
      heldSequence_ += c;
      if (c == kEsc) {
        heldSequence_.resize(1);
      } else if (heldSequence_.size() == 2 && c == '[') {
        continue;
      } else if (byte >= 0x30 || byte < 0x20) {
        if (platform::EscapeSequencePasses(heldSequence_)) out += heldSequence_;
        heldSequence_.clear();
      }
      continue;
    }
    const auto byte = static_cast<unsigned char>(c);
    if (c == kEsc) {  // a new sequence in place of the broken one
      heldSequence_ = c;
      heldSequenceTruncated_ = false;
      continue;
    }
    if (byte < 0x20 || byte >= 0x7F) {  // a control or text breaks the sequence off
      heldSequence_.clear();
      out += c;
      continue;
    }
    if (heldSequence_.size() < platform::kMaxControlSequenceBytes) {
      heldSequence_ += c;
    } else {
      heldSequenceTruncated_ = true;
      heldSequence_.back() = c;
    }
    if (byte < 0x40) continue;
    const platform::ControlSequenceCheck check =
        platform::CheckControlSequence(heldSequence_, heldSequenceTruncated_);
    if (check.verdict == platform::ControlSequenceVerdict::kPass ||
        (check.verdict == platform::ControlSequenceVerdict::kRepeat && printedSomething_)) {
      out += heldSequence_;
    }
    heldSequence_.clear();
  }
  vterm_input_write(vterm_, out.data(), out.size());
}

void TestTerminal::AnswerCursorQuery() {
  outgoing_ += "\x1b[" + std::to_string(CursorRow()) + ";" + std::to_string(CursorColumn()) + "R";
}

bool TestTerminal::WaitForText(std::string_view text, int timeoutMs) {
  auto deadline = DeadlineIn(timeoutMs);
  for (;;) {
    for (int row = 1; row <= rows_; ++row) {
      if (RowText(row).find(text) != std::string::npos) return true;
    }
    int left = RemainingMs(deadline);
    if (left == 0 || HungUp()) return false;
    Pump(left);
  }
}

bool TestTerminal::WaitForBytes(std::string_view bytes, int timeoutMs) {
  auto deadline = DeadlineIn(timeoutMs);
  for (;;) {
    if (received_.find(bytes) != std::string::npos) return true;
    int left = RemainingMs(deadline);
    if (left == 0 || HungUp()) return false;
    Pump(left);
  }
}

std::string TestTerminal::RowText(int row) const {
  std::string text(static_cast<size_t>(columns_), ' ');
  if (row < 1 || row > rows_) return text;
  for (int column = 0; column < columns_; ++column) {
    VTermScreenCell cell;
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column}, &cell);
    uint32_t character = cell.chars[0];
    // 0: never written; all ones: the right half of a wide character.
    if (character == 0 || character == std::numeric_limits<uint32_t>::max()) continue;
    text[column] = static_cast<char>(platform::UnicodeToCp437(character).value_or('?'));
  }
  return text;
}

std::string TestTerminal::ScreenText() const {
  std::string text;
  for (int row = 1; row <= rows_; ++row) {
    std::string line = RowText(row);
    line.erase(line.find_last_not_of(' ') + 1);
    if (row > 1) text += '\n';
    text += line;
  }
  return text;
}

Colours TestTerminal::CellColours(int row, int column) const {
  Colours colours;
  if (row < 1 || row > rows_ || column < 1 || column > columns_) return colours;
  VTermScreenCell cell;
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
  VTermState* state = vterm_obtain_state(vterm_);
  colours.fg = PcColour(screen_, state, cell.fg, VTERM_COLOR_IS_DEFAULT_FG(&cell.fg), 7);
  colours.bg = PcColour(screen_, state, cell.bg, VTERM_COLOR_IS_DEFAULT_BG(&cell.bg), 0);
  colours.bold = cell.attrs.bold != 0;
  colours.blink = cell.attrs.blink != 0;
  // Bold is the PC's intensity bit; ESC[90-97m gives bright colours without it.
  if (colours.bold && colours.fg < 8) colours.fg += 8;
  if (cell.attrs.reverse) {
    int fg = colours.fg;
    colours.fg = (colours.fg & 8) | (colours.bg & 7);
    colours.bg = (colours.bg & 8) | (fg & 7);
  }
  return colours;
}

std::ostream& operator<<(std::ostream& out, const Colours& colours) {
  return out << "{fg " << colours.fg << ", bg " << colours.bg << (colours.blink ? ", blink" : "")
             << (colours.bold ? ", bold" : "") << "}";
}

int TestTerminal::CursorRow() const {
  VTermPos position;
  vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &position);
  return position.row + 1;
}

int TestTerminal::CursorColumn() const {
  VTermPos position;
  vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &position);
  return position.col + 1;
}

}  // namespace testsupport
