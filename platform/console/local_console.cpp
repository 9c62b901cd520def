#include "platform/console/local_console.h"

#include <fcntl.h>
#include <poll.h>
#include <strings.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>

#include "platform/clock.h"
#include "platform/console/cp437.h"
#include "platform/environment.h"
#include "platform/run_time_error.h"
#include "platform/console/screen_renderer.h"
#include "platform/console/terminal_keyboard.h"
#include "platform/console/terminal_mode.h"

namespace platform {

namespace {

// Opening the terminal named by LINTEL_CONSOLE failed.
constexpr int16_t kOpenConsoleDeviceLocation = 901;

// Long output still shows while it runs: paint at least this often.
constexpr int64_t kPaintIntervalMs = 50;
// How long a write may wait for a terminal that takes nothing before it counts as gone.
constexpr int kStuckTerminalMs = 5000;

constexpr std::string_view kEnterTerminal = "\x1b[?1049h";
constexpr std::string_view kLeaveTerminal = "\x1b[0m\x1b[?25h\x1b[?1049l";

constexpr uint8_t kEsc = 0x1B;

// ANSI colour order to PC order (black, blue, green, cyan, red, magenta, brown, white); the
// table is its own inverse.
constexpr std::array<int, 8> kAnsiToPc = {0, 4, 2, 6, 1, 5, 3, 7};

struct Rgb {
  int red;
  int green;
  int blue;
};

// The PC's 16 colours, in PC order, for colours given as RGB or from the 256-colour set.
constexpr std::array<Rgb, 16> kPcPalette = {{
    {0x00, 0x00, 0x00},
    {0x00, 0x00, 0xAA},
    {0x00, 0xAA, 0x00},
    {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00},
    {0xAA, 0x00, 0xAA},
    {0xAA, 0x55, 0x00},
    {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55},
    {0x55, 0x55, 0xFF},
    {0x55, 0xFF, 0x55},
    {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55},
    {0xFF, 0x55, 0xFF},
    {0xFF, 0xFF, 0x55},
    {0xFF, 0xFF, 0xFF},
}};

int NearestPcColour(const Rgb& colour, int candidates) {
  int best = 0;
  long bestDistance = -1;
  for (int index = 0; index < candidates; ++index) {
    const Rgb& entry = kPcPalette[index];
    const long distance = long{colour.red - entry.red} * (colour.red - entry.red) +
                          long{colour.green - entry.green} * (colour.green - entry.green) +
                          long{colour.blue - entry.blue} * (colour.blue - entry.blue);
    if (bestDistance < 0 || distance < bestDistance) {
      best = index;
      bestDistance = distance;
    }
  }
  return best;
}

int64_t NowMs() {
  return SystemClock().MonotonicMs();
}

std::string CursorTo(int row0, int column0) {
  return "\x1b[" + std::to_string(row0 + 1) + ";" + std::to_string(column0 + 1) + "H";
}

std::string ColourSgr(const VTermColor& colour, bool foreground) {
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour)) {
    return foreground ? ";39" : ";49";
  }
  const std::string lead = foreground ? ";38" : ";48";
  if (VTERM_COLOR_IS_INDEXED(&colour)) return lead + ";5;" + std::to_string(colour.indexed.idx);
  return lead + ";2;" + std::to_string(colour.rgb.red) + ";" + std::to_string(colour.rgb.green) +
         ";" + std::to_string(colour.rgb.blue);
}

// The pen libvterm draws with for a PC attribute. Colours go by palette index, so they read
// back as set whatever the bold state.
std::string PenForAttribute(uint8_t attribute) {
  static constexpr std::array<int, 8> kPcToAnsi = kAnsiToPc;
  const int foreground = attribute & 0x0F;
  const int background = (attribute >> 4) & 0x07;
  std::string sgr = "\x1b[0;38;5;" + std::to_string(kPcToAnsi[foreground & 7] + (foreground & 8));
  sgr += ";48;5;" + std::to_string(kPcToAnsi[background]);
  if (attribute & 0x80) sgr += ";5";
  sgr += "m";
  return sgr;
}

// A descriptor owned for the console's lifetime.
class OwnedDescriptor {
 public:
  explicit OwnedDescriptor(int fd) : fd_(fd) {}
  ~OwnedDescriptor() {
    if (fd_ >= 0) close(fd_);
  }
  OwnedDescriptor(const OwnedDescriptor&) = delete;
  OwnedDescriptor& operator=(const OwnedDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

struct VTermFree {
  void operator()(VTerm* vterm) const { vterm_free(vterm); }
};

// Where WriteConsole's byte stream stands between calls: libvterm parses it, this only needs
// to know what is text and to catch the few sequences the DOS driver read otherwise.
enum class StreamState {
  kText,
  kEscape,
  kEscapeIntermediate,
  kControlSequence,
  kString,
  kStringEscape
};

constexpr size_t kMaxSequenceBytes = 64;

}  // namespace

struct LocalConsole::Impl {
  explicit Impl(int terminalFd);
  ~Impl();
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  // The virtual screen.
  void Feed(std::string_view utf8) { vterm_input_write(vterm.get(), utf8.data(), utf8.size()); }
  VTermPos Cursor() const {
    VTermPos position;
    vterm_state_get_cursorpos(state, &position);
    return position;
  }
  std::string CurrentPen() const;
  void PutGlyphs(std::string_view cp437, bool wrap);
  void PutPrinted(std::string_view text);
  void PutConsoleBytes(std::string_view bytes);
  void FinishControlSequence(std::string& out);
  ScreenCell ReadCell(int row0, int column0) const;
  int PcColour(const VTermColor& colour, bool foreground) const;
  uint8_t PrintAttribute() const;
  template <typename Action>
  void WithPen(uint8_t attribute, Action action);

  // The real terminal.
  bool Showing() const { return fd.get() >= 0 && !terminalGone && !suspended; }
  void WriteTerminal(std::string_view bytes);
  void Paint();
  void PaintIfDue() {
    if (watcher != nullptr) watcher->PaintPoint(true);
    if (Showing() && NowMs() - lastPaintMs >= kPaintIntervalMs) Paint();
  }
  ScreenFrame Frame() const;

  // What libvterm tells the console about its screen.
  void NoteChange() {
    changed = true;
    if (watcher != nullptr) watcher->ScreenChanged();
  }
  static int OnDamage(VTermRect, void* user) {
    static_cast<Impl*>(user)->NoteChange();
    return 1;
  }
  static int OnMoveCursor(VTermPos, VTermPos, int, void* user) {
    static_cast<Impl*>(user)->NoteChange();
    return 1;
  }
  static int OnTermProp(VTermProp property, VTermValue* value, void* user) {
    auto* impl = static_cast<Impl*>(user);
    if (property == VTERM_PROP_CURSORVISIBLE) {
      impl->cursorVisible = value->boolean != 0;
      impl->NoteChange();
    }
    return 1;
  }
  static int OnBell(void* user) {
    auto* impl = static_cast<Impl*>(user);
    if (impl->Showing()) impl->WriteTerminal("\a");
    if (impl->watcher != nullptr) impl->watcher->Bell();
    return 1;
  }
  // Answers libvterm would send back (cursor reports) have nowhere to go.
  static void DropOutput(const char*, size_t, void*) {}

  OwnedDescriptor fd;
  std::optional<TerminalMode> mode;
  std::optional<TerminalKeyboard> terminalKeyboard;
  NoKeyboard noKeyboard;
  ScreenRenderer renderer;
  ScreenWatcher* watcher = nullptr;
  bool terminalGone = false;
  bool suspended = false;
  bool changed = true;
  int64_t lastPaintMs = 0;

  std::unique_ptr<VTerm, VTermFree> vterm;
  VTermState* state = nullptr;
  VTermScreen* screen = nullptr;
  bool cursorVisible = true;
  int windowTop = 1;
  int windowBottom = kScreenRows;
  int printForeground = 7;
  int printBackground = 0;

  StreamState stream = StreamState::kText;
  std::string sequence;  // the escape sequence being collected
  VTermPos savedCursor{0, 0};
};

LocalConsole::Impl::Impl(int terminalFd)
    : fd(terminalFd), vterm(vterm_new(kScreenRows, kScreenColumns)) {
  vterm_set_utf8(vterm.get(), 1);
  vterm_output_set_callback(vterm.get(), DropOutput, nullptr);
  state = vterm_obtain_state(vterm.get());
  screen = vterm_obtain_screen(vterm.get());
  // Without moverect libvterm reports a scroll as damage, which is all the painter needs.
  static constexpr VTermScreenCallbacks kCallbacks = {
      OnDamage, nullptr, OnMoveCursor, OnTermProp, OnBell, nullptr, nullptr, nullptr,
  };
  vterm_screen_set_callbacks(screen, &kCallbacks, this);
  vterm_state_set_bold_highbright(state, 1);
  vterm_screen_reset(screen, 1);

  if (fd.get() < 0) return;
  mode.emplace(fd.get());
  terminalKeyboard.emplace(fd.get());
  WriteTerminal(kEnterTerminal);
  Paint();
}

LocalConsole::Impl::~Impl() {
  if (fd.get() < 0) return;
  if (!terminalGone && !suspended) WriteTerminal(kLeaveTerminal);
  // The terminal mode comes back before the descriptor closes.
  terminalKeyboard.reset();
  mode.reset();
}

std::string LocalConsole::Impl::CurrentPen() const {
  VTermValue value;
  std::string sgr = "\x1b[0";
  if (vterm_state_get_penattr(state, VTERM_ATTR_BOLD, &value) && value.boolean) sgr += ";1";
  if (vterm_state_get_penattr(state, VTERM_ATTR_ITALIC, &value) && value.boolean) sgr += ";3";
  if (vterm_state_get_penattr(state, VTERM_ATTR_UNDERLINE, &value)) {
    if (value.number == VTERM_UNDERLINE_SINGLE) sgr += ";4";
    if (value.number == VTERM_UNDERLINE_DOUBLE) sgr += ";21";
    if (value.number == VTERM_UNDERLINE_CURLY) sgr += ";4:3";
  }
  if (vterm_state_get_penattr(state, VTERM_ATTR_BLINK, &value) && value.boolean) sgr += ";5";
  if (vterm_state_get_penattr(state, VTERM_ATTR_REVERSE, &value) && value.boolean) sgr += ";7";
  if (vterm_state_get_penattr(state, VTERM_ATTR_STRIKE, &value) && value.boolean) sgr += ";9";
  if (vterm_state_get_penattr(state, VTERM_ATTR_FONT, &value) && value.number > 0) {
    sgr += ";" + std::to_string(10 + value.number);
  }
  if (vterm_state_get_penattr(state, VTERM_ATTR_FOREGROUND, &value)) {
    sgr += ColourSgr(value.color, true);
  }
  if (vterm_state_get_penattr(state, VTERM_ATTR_BACKGROUND, &value)) {
    sgr += ColourSgr(value.color, false);
  }
  return sgr + "m";
}

// BASIC's colour and the console driver's are separate: the BIOS-style calls draw with their
// own attribute and leave the driver's pen as it was.
template <typename Action>
void LocalConsole::Impl::WithPen(uint8_t attribute, Action action) {
  const std::string saved = CurrentPen();
  Feed(PenForAttribute(attribute));
  action();
  Feed(saved);
}

uint8_t LocalConsole::Impl::PrintAttribute() const {
  return static_cast<uint8_t>((printForeground & 0x0F) | ((printBackground & 0x07) << 4) |
                              ((printForeground & 0x10) ? 0x80 : 0));
}

// Characters at the cursor as glyphs. With `wrap` the cursor goes on to the next row as soon
// as the last column is written, as the BIOS teletype did; without it the wrap waits for the
// next character, as the caller's terminal does, so a full row and a line end never leave a
// blank row and a repainted screen looks as it was saved.
void LocalConsole::Impl::PutGlyphs(std::string_view cp437, bool wrap) {
  size_t next = 0;
  while (next < cp437.size()) {
    const size_t room = static_cast<size_t>(kScreenColumns - Cursor().col);
    const size_t count = std::min(room, cp437.size() - next);
    std::string utf8;
    for (size_t i = next; i < next + count; ++i) {
      AppendUtf8(utf8, Cp437ToUnicode(static_cast<uint8_t>(cp437[i])));
    }
    Feed(utf8);
    next += count;
    if (count == room && wrap) Feed("\r\n");
  }
}

// BASIC PRINT: CR, LF, BEL and BS act, TAB fills to the next multiple of 8, the rest are glyphs.
void LocalConsole::Impl::PutPrinted(std::string_view text) {
  size_t start = 0;
  auto flush = [&](size_t end) {
    if (end > start) PutGlyphs(text.substr(start, end - start), false);
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '\r' && c != '\n' && c != '\a' && c != '\b' && c != '\t') continue;
    flush(i);
    start = i + 1;
    if (c == '\t') {
      do {
        PutGlyphs(" ", false);
      } while (Cursor().col % 8 != 0);
    } else {
      Feed(std::string_view(&c, 1));
    }
  }
  flush(text.size());
}

// The console device: libvterm interprets the stream; text runs are placed here so they
// wrap as on the PC, and the sequences the DOS driver read otherwise are taken out.
void LocalConsole::Impl::PutConsoleBytes(std::string_view bytes) {
  std::string out;  // bytes for libvterm, fed before the cursor is looked at
  auto flush = [&] {
    if (!out.empty()) Feed(out);
    out.clear();
  };
  size_t i = 0;
  while (i < bytes.size()) {
    const auto byte = static_cast<uint8_t>(bytes[i]);
    const bool control = byte < 0x20 || byte == 0x7F;
    switch (stream) {
      case StreamState::kText:
        if (byte == kEsc) {
          stream = StreamState::kEscape;
          sequence.assign(1, static_cast<char>(kEsc));
          ++i;
        } else if (byte == '\n') {
          // The console driver knew nothing of the text window: a line feed on its last row
          // goes on to the status rows rather than scrolling the window.
          flush();
          const VTermPos cursor = Cursor();
          if (cursor.row == windowBottom - 1 && windowBottom < kScreenRows) {
            Feed(CursorTo(cursor.row + 1, cursor.col));
          } else {
            Feed("\n");
          }
          ++i;
        } else if (control) {
          out += static_cast<char>(byte);
          ++i;
        } else {
          size_t end = i;
          while (end < bytes.size() && static_cast<uint8_t>(bytes[end]) >= 0x20 &&
                 static_cast<uint8_t>(bytes[end]) != 0x7F) {
            ++end;
          }
          flush();
          PutGlyphs(bytes.substr(i, end - i), false);
          i = end;
        }
        continue;
      case StreamState::kString:
        out += Cp437ToUtf8(bytes.substr(i, 1), true);
        if (byte == '\a') stream = StreamState::kText;
        if (byte == kEsc) stream = StreamState::kStringEscape;
        ++i;
        continue;
      case StreamState::kStringEscape:
        out += Cp437ToUtf8(bytes.substr(i, 1), true);
        stream = byte == '\\' ? StreamState::kText : StreamState::kString;
        ++i;
        continue;
      default:
        break;
    }
    // Inside an escape sequence.
    if (byte == kEsc) {
      stream = StreamState::kEscape;
      sequence.assign(1, static_cast<char>(kEsc));
      ++i;
      continue;
    }
    if (byte == 0x18 || byte == 0x1A) {  // CAN and SUB cancel the sequence
      stream = StreamState::kText;
      ++i;
      continue;
    }
    if (control) {  // executed in the middle of a sequence, as a terminal does
      out += static_cast<char>(byte);
      ++i;
      continue;
    }
    if (byte >= 0x80) {  // no sequence holds these: the sequence was broken, the byte is text
      stream = StreamState::kText;
      continue;
    }
    if (sequence.size() < kMaxSequenceBytes) sequence += static_cast<char>(byte);
    ++i;
    if (stream == StreamState::kEscape) {
      if (byte == '[') {
        stream = StreamState::kControlSequence;
      } else if (byte == ']' || byte == 'P' || byte == '_' || byte == '^' || byte == 'X') {
        out += sequence;
        stream = StreamState::kString;
      } else if (byte >= 0x20 && byte <= 0x2F) {
        stream = StreamState::kEscapeIntermediate;
      } else {
        // ESC c would reset the text window the door keeps; the DOS driver had no such thing.
        if (byte != 'c') out += sequence;
        stream = StreamState::kText;
      }
    } else if (stream == StreamState::kEscapeIntermediate) {
      if (byte >= 0x30) {
        out += sequence;
        stream = StreamState::kText;
      }
    } else if (byte >= 0x40) {  // the final byte of a control sequence
      flush();
      FinishControlSequence(out);
      stream = StreamState::kText;
    }
  }
  flush();
}

void LocalConsole::Impl::FinishControlSequence(std::string& out) {
  if (sequence.size() >= kMaxSequenceBytes) return;  // overlong: dropped
  const char final = sequence.back();
  const std::string_view parameters = std::string_view(sequence).substr(2, sequence.size() - 3);
  if (final == 's' && parameters.empty()) {
    savedCursor = Cursor();  // the DOS driver's save cursor position
  } else if (final == 'u' && parameters.empty()) {
    out += CursorTo(savedCursor.row, savedCursor.col);
  } else if (final == 'r') {
    // Scroll margins belong to the text window the door keeps.
  } else if (final == 'J' && parameters == "2") {
    out += sequence;
    out += "\x1b[H";  // the DOS driver homed the cursor after clearing the screen
  } else {
    out += sequence;
  }
}

int LocalConsole::Impl::PcColour(const VTermColor& colour, bool foreground) const {
  if (VTERM_COLOR_IS_DEFAULT_FG(&colour)) return 7;
  if (VTERM_COLOR_IS_DEFAULT_BG(&colour)) return 0;
  const int candidates = foreground ? 16 : 8;
  if (VTERM_COLOR_IS_INDEXED(&colour) && colour.indexed.idx < 16) {
    const int index = colour.indexed.idx;
    return (kAnsiToPc[index & 7] + (index & 8)) & (candidates - 1);
  }
  VTermColor rgb = colour;
  vterm_screen_convert_color_to_rgb(screen, &rgb);
  return NearestPcColour(Rgb{rgb.rgb.red, rgb.rgb.green, rgb.rgb.blue}, candidates);
}

ScreenCell LocalConsole::Impl::ReadCell(int row0, int column0) const {
  VTermScreenCell cell;
  ScreenCell result;
  if (!vterm_screen_get_cell(screen, VTermPos{row0, column0}, &cell)) return result;
  if (cell.chars[0] != 0) {
    result.character = UnicodeToCp437(static_cast<char32_t>(cell.chars[0])).value_or('?');
  }
  int foreground = PcColour(cell.fg, true);
  int background = PcColour(cell.bg, false);
  // Bold shows as bright; libvterm already counts it in for ANSI colours 30-37.
  if (cell.attrs.bold) foreground |= 8;
  if (cell.attrs.reverse) {
    const int shown = background;
    background = foreground & 7;
    foreground = shown;
  }
  result.attribute =
      static_cast<uint8_t>(foreground | (background << 4) | (cell.attrs.blink ? 0x80 : 0));
  return result;
}

ScreenFrame LocalConsole::Impl::Frame() const {
  ScreenFrame frame;
  for (int row = 0; row < kScreenRows; ++row) {
    for (int column = 0; column < kScreenColumns; ++column) {
      frame.cells[row * kScreenColumns + column] = ReadCell(row, column);
    }
  }
  const VTermPos cursor = Cursor();
  frame.cursorRow = cursor.row + 1;
  frame.cursorColumn = std::min(cursor.col, kScreenColumns - 1) + 1;
  frame.cursorVisible = cursorVisible;
  return frame;
}

void LocalConsole::Impl::WriteTerminal(std::string_view bytes) {
  while (!bytes.empty() && !terminalGone) {
    const ssize_t written = write(fd.get(), bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<size_t>(written));
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd writable{fd.get(), POLLOUT, 0};
      if (poll(&writable, 1, kStuckTerminalMs) > 0 && (writable.revents & POLLOUT)) continue;
    }
    // EIO, EPIPE or a terminal that takes nothing: it is gone, the console goes on unseen.
    terminalGone = true;
  }
}

void LocalConsole::Impl::Paint() {
  if (!Showing()) return;
  if (terminalKeyboard && terminalKeyboard->HungUp()) {
    terminalGone = true;
    return;
  }
  if (!changed && renderer.HasShownFrame()) return;
  const std::string bytes = renderer.Render(Frame());
  WriteTerminal(bytes);
  changed = false;
  lastPaintMs = NowMs();
}

LocalConsole::LocalConsole() : impl_(std::make_unique<Impl>(-1)) {}

LocalConsole::LocalConsole(int terminalFd) : impl_(std::make_unique<Impl>(terminalFd)) {}

LocalConsole::~LocalConsole() = default;

std::unique_ptr<LocalConsole> LocalConsole::Open(const Environment& environment,
                                                 bool callerOnStdio) {
  const std::optional<std::string> setting = environment.Get("LINTEL_CONSOLE");
  if (!setting || setting->empty()) {
    if (callerOnStdio) return std::make_unique<LocalConsole>();
    // The controlling terminal is the sysop's only when the caller is not on it, and only
    // while the door runs in its foreground (in the background it would be stopped).
    const int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return std::make_unique<LocalConsole>();
    if (tcgetpgrp(fd) != getpgrp()) {
      close(fd);
      return std::make_unique<LocalConsole>();
    }
    return std::make_unique<LocalConsole>(fd);
  }
  if (strcasecmp(setting->c_str(), "none") == 0) return std::make_unique<LocalConsole>();
  const int fd = open(setting->c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) throw RunTimeError{kDeviceUnavailable, kOpenConsoleDeviceLocation};
  return std::make_unique<LocalConsole>(fd);
}

void LocalConsole::WriteConsole(std::string_view bytes) {
  impl_->PutConsoleBytes(bytes);
  impl_->PaintIfDue();
}

void LocalConsole::Print(std::string_view text) {
  impl_->WithPen(impl_->PrintAttribute(), [&] { impl_->PutPrinted(text); });
  impl_->PaintIfDue();
}

void LocalConsole::NewLine() {
  impl_->WithPen(impl_->PrintAttribute(), [&] { impl_->Feed("\r\n"); });
  impl_->PaintIfDue();
}

void LocalConsole::SetColour(int foreground, int background) {
  impl_->printForeground = foreground & 0x1F;
  impl_->printBackground = background & 0x07;
}

void LocalConsole::SetCursor(int row, int column) {
  row = std::clamp(row, 1, kScreenRows);
  column = std::clamp(column, 1, kScreenColumns);
  impl_->Feed(CursorTo(row - 1, column - 1));
  impl_->PaintIfDue();
}

int LocalConsole::CursorRow() const {
  return impl_->Cursor().row + 1;
}

int LocalConsole::CursorColumn() const {
  return std::min(impl_->Cursor().col, kScreenColumns - 1) + 1;
}

void LocalConsole::ShowCursor(bool visible) {
  impl_->Feed(visible ? "\x1b[?25h" : "\x1b[?25l");
  impl_->PaintIfDue();
}

bool LocalConsole::CursorVisible() const {
  return impl_->cursorVisible;
}

void LocalConsole::SetTextWindow(int topRow, int bottomRow) {
  topRow = std::clamp(topRow, 1, kScreenRows);
  bottomRow = std::clamp(bottomRow, topRow, kScreenRows);
  const VTermPos cursor = impl_->Cursor();
  // Setting the margins homes the cursor; VIEW PRINT left it where it was.
  impl_->Feed("\x1b[" + std::to_string(topRow) + ";" + std::to_string(bottomRow) + "r");
  impl_->Feed(CursorTo(cursor.row, cursor.col));
  impl_->windowTop = topRow;
  impl_->windowBottom = bottomRow;
}

int LocalConsole::TextWindowTop() const {
  return impl_->windowTop;
}

int LocalConsole::TextWindowBottom() const {
  return impl_->windowBottom;
}

void LocalConsole::ClearWindow() {
  impl_->WithPen(impl_->PrintAttribute(), [&] {
    std::string clear;
    for (int row = impl_->windowTop; row <= impl_->windowBottom; ++row) {
      clear += CursorTo(row - 1, 0) + "\x1b[2K";
    }
    clear += CursorTo(impl_->windowTop - 1, 0);
    impl_->Feed(clear);
  });
  impl_->PaintIfDue();
}

void LocalConsole::ClearAll() {
  impl_->WithPen(impl_->PrintAttribute(), [&] { impl_->Feed("\x1b[2J\x1b[H"); });
  impl_->PaintIfDue();
}

void LocalConsole::WriteCell(int row, int column, uint8_t character, uint8_t attribute) {
  if (row < 1 || row > kScreenRows || column < 1 || column > kScreenColumns) return;
  const VTermPos cursor = impl_->Cursor();
  impl_->WithPen(attribute, [&] {
    impl_->Feed(CursorTo(row - 1, column - 1));
    impl_->PutGlyphs(std::string_view(reinterpret_cast<const char*>(&character), 1), false);
    impl_->Feed(CursorTo(cursor.row, cursor.col));
  });
  impl_->PaintIfDue();
}

void LocalConsole::Teletype(uint8_t character) {
  const VTermPos cursor = impl_->Cursor();
  const uint8_t attribute = impl_->ReadCell(cursor.row, cursor.col).attribute;
  impl_->WithPen(attribute, [&] {
    // The BIOS acted on BEL, BS, LF and CR and showed every other code as its glyph.
    if (character == '\a' || character == '\b' || character == '\n' || character == '\r') {
      impl_->Feed(std::string_view(reinterpret_cast<const char*>(&character), 1));
    } else {
      impl_->PutGlyphs(std::string_view(reinterpret_cast<const char*>(&character), 1), true);
    }
  });
  impl_->PaintIfDue();
}

ScreenCell LocalConsole::CellAt(int row, int column) const {
  if (row < 1 || row > kScreenRows || column < 1 || column > kScreenColumns) return ScreenCell{};
  return impl_->ReadCell(row - 1, column - 1);
}

ScreenImage LocalConsole::ReadScreen() const {
  ScreenImage image{};
  for (int row = 0; row < kScreenRows; ++row) {
    for (int column = 0; column < kScreenColumns; ++column) {
      const ScreenCell cell = impl_->ReadCell(row, column);
      image[row * kScreenColumns + column] =
          static_cast<uint16_t>(cell.character | (cell.attribute << 8));
    }
  }
  return image;
}

std::string LocalConsole::RowText(int row) const {
  std::string text;
  if (row < 1 || row > kScreenRows) return text;
  for (int column = 0; column < kScreenColumns; ++column) {
    text += static_cast<char>(impl_->ReadCell(row - 1, column).character);
  }
  return text;
}

void LocalConsole::Bell() {
  if (impl_->Showing()) impl_->WriteTerminal("\a");
  if (impl_->watcher != nullptr) impl_->watcher->Bell();
}

void LocalConsole::Paint() {
  impl_->Paint();
  if (impl_->watcher != nullptr) impl_->watcher->PaintPoint(false);
}

bool LocalConsole::HasTerminal() const {
  return impl_->fd.get() >= 0 && !impl_->terminalGone;
}

void LocalConsole::SuspendTerminal() {
  if (!impl_->Showing()) return;
  impl_->Paint();
  impl_->WriteTerminal(kLeaveTerminal);
  impl_->mode->Restore();
  impl_->terminalKeyboard->SetPaused(true);
  impl_->suspended = true;
}

void LocalConsole::ResumeTerminal() {
  if (!impl_->suspended) return;
  impl_->suspended = false;
  impl_->mode->MakeRaw();
  impl_->terminalKeyboard->SetPaused(false);
  impl_->WriteTerminal(kEnterTerminal);
  impl_->renderer.Invalidate();
  impl_->Paint();
}

int LocalConsole::TerminalDescriptor() const {
  return impl_->fd.get();
}

void LocalConsole::SetScreenWatcher(ScreenWatcher* watcher) {
  impl_->watcher = watcher;
}

Keyboard& LocalConsole::keyboard() {
  if (impl_->terminalKeyboard) return *impl_->terminalKeyboard;
  return impl_->noKeyboard;
}

void LocalConsole::WriteOutput(std::string_view bytes) {
  WriteConsole(bytes);
  Paint();
}

void LocalConsole::WaitForKey() {
  Keyboard& keys = keyboard();
  Paint();
  for (;;) {
    if (keys.HasPendingInput()) {
      keys.ReadKey();
      return;
    }
    const int fd = keys.PollDescriptor();
    if (fd < 0) return;
    int timeoutMs = -1;
    if (auto wakeBy = keys.NextArrivalMs()) {
      timespec now{};
      clock_gettime(CLOCK_MONOTONIC, &now);
      const int64_t nowMs = int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1'000'000;
      timeoutMs = static_cast<int>(std::max<int64_t>(*wakeBy - nowMs, 0));
    }
    pollfd watch{fd, POLLIN, 0};
    const int ready = poll(&watch, 1, timeoutMs);
    if (ready < 0) return;  // a signal: the caller may be gone
    if (watch.revents & POLLIN) keys.OnReadable();
    if (watch.revents & (POLLHUP | POLLERR | POLLNVAL)) {
      keys.OnHangup();
      return;
    }
  }
}

void LocalConsole::ClearOutput() {
  ClearWindow();
}

}  // namespace platform
