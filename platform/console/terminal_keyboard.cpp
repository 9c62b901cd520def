/*
 * Turns the bytes a terminal sends into the keys a DOS program expects: one byte for a character,
 * or a NUL and a scan code for an extended key. Bytes go from the descriptor into libtermkey's
 * buffer, Decode translates what libtermkey recognises, and the results queue in keys_ until
 * ReadKey hands them out one at a time. A sequence that stops halfway, such as a lone ESC, sets a
 * deadline in forceAtMs_, after which it is decoded as it stands. Reading never blocks, so the
 * caller's wait must cover both the descriptor and that deadline.
 */
#include "platform/console/terminal_keyboard.h"

#include <poll.h>
#include <termkey.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "platform/clock.h"
#include "platform/console/cp437.h"

namespace platform {

namespace {

// libtermkey reads the sequences of current terminals (xterm and its kin, the Linux console,
// tmux) with its CSI driver, modifiers included. A terminfo description would add nothing
// for them and would rename the modified function keys (Shift-F1 as F13), so it is given a
// terminal type without key descriptions.
constexpr const char* kKeylessTerminalType = "dumb";
constexpr size_t kDecodeBufferBytes = 4096;

// Built from a character list because a string made from a C literal would end at the leading NUL.
std::string Extended(int scanCode) {
  return std::string{'\0', static_cast<char>(scanCode)};
}

// PC scan codes of the letters A-Z, for Alt and a letter.
constexpr std::array<uint8_t, 26> kLetterScanCodes = {
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

bool Has(int modifiers, int modifier) {
  return (modifiers & modifier) != 0;
}

// With several modifiers held, Alt wins over Ctrl and Ctrl over Shift. Each block of ten codes is
// consecutive: Shift-F3 is 0x54 + 3 - 1 = 0x56. Numbers outside 1 to 12 give an empty string,
// which the caller must not queue.
std::string FunctionKey(int number, int modifiers) {
  const bool alt = Has(modifiers, TERMKEY_KEYMOD_ALT);
  const bool ctrl = Has(modifiers, TERMKEY_KEYMOD_CTRL);
  const bool shift = Has(modifiers, TERMKEY_KEYMOD_SHIFT);
  if (number >= 1 && number <= 10) {
    const int first = alt ? 0x68 : ctrl ? 0x5E : shift ? 0x54 : 0x3B;
    return Extended(first + number - 1);
  }
  // F11 and F12 have pairs of codes apart from the first ten: Ctrl-F12 is 0x89 + 12 - 11 = 0x8A.
  if (number == 11 || number == 12) {
    const int first = alt ? 0x8B : ctrl ? 0x89 : shift ? 0x87 : 0x85;
    return Extended(first + number - 11);
  }
  return "";
}

// The scan codes of a cursor-block key alone, with Ctrl and with Alt.
struct CursorKeyCodes {
  int plain;
  int ctrl;
  int alt;
};

// Shift has no column here, so a shifted cursor key gives the plain code.
std::optional<CursorKeyCodes> CursorKey(TermKeySym sym) {
  switch (sym) {
    case TERMKEY_SYM_HOME:
    case TERMKEY_SYM_FIND:  // ESC[1~
      return CursorKeyCodes{0x47, 0x77, 0x97};
    case TERMKEY_SYM_UP:
      return CursorKeyCodes{0x48, 0x8D, 0x98};
    case TERMKEY_SYM_PAGEUP:
      return CursorKeyCodes{0x49, 0x84, 0x99};
    case TERMKEY_SYM_LEFT:
      return CursorKeyCodes{0x4B, 0x73, 0x9B};
    case TERMKEY_SYM_RIGHT:
      return CursorKeyCodes{0x4D, 0x74, 0x9D};
    case TERMKEY_SYM_END:
    case TERMKEY_SYM_SELECT:  // ESC[4~
      return CursorKeyCodes{0x4F, 0x75, 0x9F};
    case TERMKEY_SYM_DOWN:
      return CursorKeyCodes{0x50, 0x91, 0xA0};
    case TERMKEY_SYM_PAGEDOWN:
      return CursorKeyCodes{0x51, 0x76, 0xA1};
    case TERMKEY_SYM_INSERT:
      return CursorKeyCodes{0x52, 0x92, 0xA2};
    case TERMKEY_SYM_DELETE:
      return CursorKeyCodes{0x53, 0x93, 0xA3};
    default:
      return std::nullopt;
  }
}

// Letter case is folded first, so Alt-a and Alt-A both give 0x1E. Digits follow the key row, where
// 0 comes after 9: Alt-3 is 0x78 + 2 = 0x7A and Alt-0 is 0x81. Other characters add nothing.
void AltCharacter(long codepoint, std::deque<std::string>& keys) {
  if (codepoint >= 'a' && codepoint <= 'z') codepoint -= 'a' - 'A';
  if (codepoint >= 'A' && codepoint <= 'Z') {
    keys.push_back(Extended(kLetterScanCodes[codepoint - 'A']));
  } else if (codepoint >= '1' && codepoint <= '9') {
    keys.push_back(Extended(0x78 + static_cast<int>(codepoint - '1')));
  } else if (codepoint == '0') {
    keys.push_back(Extended(0x81));
  } else if (codepoint == '-') {
    keys.push_back(Extended(0x82));
  } else if (codepoint == '=') {
    keys.push_back(Extended(0x83));
  }
}

void Character(const TermKeyKey& key, std::deque<std::string>& keys) {
  const long codepoint = key.code.codepoint;
  const int modifiers = key.modifiers;
  if (Has(modifiers, TERMKEY_KEYMOD_ALT)) {
    // Ctrl and Alt together with a character give no key.
    if (!Has(modifiers, TERMKEY_KEYMOD_CTRL)) AltCharacter(codepoint, keys);
    return;
  }
  if (Has(modifiers, TERMKEY_KEYMOD_CTRL)) {
    if (codepoint == ' ' || codepoint == '@') {
      keys.push_back(Extended(0x03));  // Ctrl-@ gave NUL, which DOS reported as 00 03
    } else if (codepoint >= 0x40 && codepoint < 0x7F) {
      // Keeping the low five bits makes the control code the same for both cases: 'c' (0x63) and
      // 'C' (0x43) both become 0x03.
      keys.push_back(std::string(1, static_cast<char>(codepoint & 0x1F)));
    }
    return;
  }
  if (codepoint >= 0x20 && codepoint < 0x7F) {
    keys.push_back(std::string(1, static_cast<char>(codepoint)));
  } else if (codepoint >= 0x80) {
    auto code = UnicodeToCp437(static_cast<char32_t>(codepoint));
    // A result below 0x80 is dropped, since the program would take that byte for a control key or
    // an ASCII character.
    if (code && *code >= 0x80) keys.push_back(std::string(1, static_cast<char>(*code)));
  }
}

void Symbol(const TermKeyKey& key, std::deque<std::string>& keys) {
  const int modifiers = key.modifiers;
  const bool alt = Has(modifiers, TERMKEY_KEYMOD_ALT);
  const bool ctrl = Has(modifiers, TERMKEY_KEYMOD_CTRL);
  switch (key.code.sym) {
    case TERMKEY_SYM_BACKSPACE:
    case TERMKEY_SYM_DEL:  // most terminals send DEL for the Backspace key
      keys.push_back(alt ? Extended(0x0E) : "\b");
      return;
    case TERMKEY_SYM_TAB:
      // Shift is tested before Alt and Ctrl, so any Tab with Shift is a back-tab.
      if (Has(modifiers, TERMKEY_KEYMOD_SHIFT)) {
        keys.push_back(Extended(0x0F));
      } else {
        keys.push_back(alt ? Extended(0xA5) : ctrl ? Extended(0x94) : "\t");
      }
      return;
    case TERMKEY_SYM_ENTER:
    case TERMKEY_SYM_KPENTER:
      keys.push_back(alt ? Extended(0x1C) : ctrl ? "\n" : "\r");
      return;
    case TERMKEY_SYM_ESCAPE:
      // ESC ESC comes back as Alt-Escape: two presses of the key.
      keys.push_back("\x1b");
      if (alt) keys.push_back("\x1b");
      return;
    case TERMKEY_SYM_SPACE:
      keys.push_back(" ");
      return;
    default:
      break;
  }
  if (auto codes = CursorKey(key.code.sym)) {
    keys.push_back(Extended(alt ? codes->alt : ctrl ? codes->ctrl : codes->plain));
  }
}

// Adds the DOS key (or keys) for one key libtermkey decoded; what a PC keyboard had no code
// for is dropped.
void Decode(TermKey* termkey, const TermKeyKey& key, bool& linuxFunctionKey,
            std::deque<std::string>& keys) {
  // The flag holds for the very next key only, so it is taken and cleared before any branch can
  // return.
  const bool afterLinuxPrefix = linuxFunctionKey;
  linuxFunctionKey = false;
  switch (key.type) {
    case TERMKEY_TYPE_UNICODE:
      // The Linux console sends F1 to F5 as ESC [ [ A to E. libtermkey reports ESC [ [ as an
      // unknown sequence and the letter as a separate key, so an 'A' straight after that prefix is
      // F1, code 0x3B.
      if (afterLinuxPrefix && key.modifiers == 0 && key.code.codepoint >= 'A' &&
          key.code.codepoint <= 'E') {
        keys.push_back(FunctionKey(static_cast<int>(key.code.codepoint - 'A') + 1, 0));
      } else {
        Character(key, keys);
      }
      return;
    case TERMKEY_TYPE_KEYSYM:
      Symbol(key, keys);
      return;
    case TERMKEY_TYPE_FUNCTION:
      if (std::string code = FunctionKey(key.code.number, key.modifiers); !code.empty()) {
        keys.push_back(std::move(code));
      }
      return;
    case TERMKEY_TYPE_UNKNOWN_CSI: {
      std::array<long, 16> arguments{};
      // Goes in as the array's capacity and comes back as the number of arguments found.
      size_t count = arguments.size();
      unsigned long command = 0;
      if (termkey_interpret_csi(termkey, &key, arguments.data(), &count, &command) ==
          TERMKEY_RES_KEY) {
        linuxFunctionKey = command == '[';
      }
      return;  // other unknown sequences are no key at all
    }
    default:
      return;  // mouse, position and mode reports, strings
  }
}

}  // namespace

void TerminalKeyboard::TermKeyFree::operator()(TermKey* termkey) const {
  termkey_destroy(termkey);
}

// The abstract instance has no descriptor of its own: bytes are pushed into it by ReadAvailable.
// If it cannot be created, hungUp_ keeps ReadAvailable from using the null pointer, and with no
// deadline ever set ForceIfDue returns early too.
TerminalKeyboard::TerminalKeyboard(int fd, const Clock& clock)
    : fd_(fd),
      clock_(clock),
      termkey_(termkey_new_abstract(kKeylessTerminalType, TERMKEY_FLAG_UTF8 |
                                                              TERMKEY_FLAG_NOTERMIOS |
                                                              TERMKEY_FLAG_CONVERTKP)) {
  if (!termkey_) {
    hungUp_ = true;
    return;
  }
  termkey_set_waittime(termkey_.get(), kEscapeWaitMs);
  termkey_set_buffer_size(termkey_.get(), kDecodeBufferBytes);
}

TerminalKeyboard::~TerminalKeyboard() = default;

// Returns an empty string when no key is ready. Reading comes before forcing so that bytes already
// waiting can complete a sequence whose deadline has passed.
std::string TerminalKeyboard::ReadKey() {
  ReadAvailable();
  ForceIfDue();
  if (keys_.empty()) return "";
  std::string key = std::move(keys_.front());
  keys_.pop_front();
  return key;
}

// poll ignores a negative descriptor, so a closed or paused terminal does not wake the caller.
int TerminalKeyboard::PollDescriptor() const {
  return hungUp_ || paused_ ? -1 : fd_;
}

// A passed deadline counts as input although the queue may be empty, because the next ReadKey does
// the forcing.
bool TerminalKeyboard::HasPendingInput() const {
  return !keys_.empty() || (forceAtMs_ && clock_.MonotonicMs() >= *forceAtMs_);
}

void TerminalKeyboard::OnReadable() {
  ReadAvailable();
}

// Keys already queued can still be read.
void TerminalKeyboard::OnHangup() {
  hungUp_ = true;
}

std::optional<int64_t> TerminalKeyboard::NextArrivalMs() const {
  return forceAtMs_;
}

void TerminalKeyboard::ReadAvailable() {
  if (fd_ < 0 || hungUp_ || paused_) return;
  for (;;) {
    pollfd ready{fd_, POLLIN, 0};
    const int events = poll(&ready, 1, 0);
    if (events < 0 && errno == EINTR) continue;
    if (events <= 0) break;
    // POLLIN is tested first so that data sent before a hangup is still read.
    if ((ready.revents & POLLIN) == 0) {
      // POLLHUP, POLLERR or POLLNVAL without data: the terminal is gone.
      hungUp_ = true;
      break;
    }
    // Reading no more than the decoder has room for leaves the excess in the descriptor instead of
    // losing it.
    const size_t room = termkey_get_buffer_remaining(termkey_.get());
    if (room == 0) break;
    std::array<char, 512> buffer;
    const ssize_t count = read(fd_, buffer.data(), std::min(room, buffer.size()));
    if (count < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (count <= 0) {
      hungUp_ = true;  // end of file or EIO: the terminal was closed or hung up
      break;
    }
    termkey_push_bytes(termkey_.get(), buffer.data(), static_cast<size_t>(count));
    // New bytes restart the wait for the rest of a sequence.
    forceAtMs_.reset();
    TakeDecodedKeys();
  }
}

void TerminalKeyboard::TakeDecodedKeys() {
  TermKeyKey key;
  for (;;) {
    const TermKeyResult result = termkey_getkey(termkey_.get(), &key);
    if (result == TERMKEY_RES_KEY) {
      Decode(termkey_.get(), key, linuxFunctionKey_, keys_);
      continue;
    }
    if (result == TERMKEY_RES_AGAIN) {
      // An unfinished sequence starts the wait, and a deadline already running is not moved.
      if (!forceAtMs_) forceAtMs_ = clock_.MonotonicMs() + termkey_get_waittime(termkey_.get());
    } else {
      forceAtMs_.reset();
    }
    return;
  }
}

void TerminalKeyboard::ForceIfDue() {
  if (!forceAtMs_ || clock_.MonotonicMs() < *forceAtMs_) return;
  // Cleared before decoding, so one deadline forces once.
  forceAtMs_.reset();
  TermKeyKey key;
  while (termkey_getkey_force(termkey_.get(), &key) == TERMKEY_RES_KEY)
    Decode(termkey_.get(), key, linuxFunctionKey_, keys_);
}

}  // namespace platform
