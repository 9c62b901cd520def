#pragma once

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

namespace platform {

// The escape sequences the door and the sysop monitor send to the sysop's terminal (and the
// console feeds its own screen), each spelled here only; longer ones are joined from these.

namespace escapes_detail {
template <const std::string_view&... kParts>
inline constexpr auto kJoinedBytes = [] {
  std::array<char, (kParts.size() + ...)> bytes{};
  auto at = bytes.begin();
  ((at = std::copy(kParts.begin(), kParts.end(), at)), ...);
  return bytes;
}();
}  // namespace escapes_detail

// The sequences `kParts` one after the other, as one.
template <const std::string_view&... kParts>
inline constexpr std::string_view kJoinedEscapes{escapes_detail::kJoinedBytes<kParts...>.data(),
                                                 escapes_detail::kJoinedBytes<kParts...>.size()};

inline constexpr std::string_view kControlSequence = "\x1b[";
inline constexpr std::string_view kShowCursor = "\x1b[?25h";
inline constexpr std::string_view kHideCursor = "\x1b[?25l";
inline constexpr std::string_view kCursorHome = "\x1b[H";
inline constexpr std::string_view kEraseScreen = "\x1b[2J";
inline constexpr std::string_view kEraseLine = "\x1b[2K";
inline constexpr std::string_view kSaveCursor =
    "\x1b"
    "7";
inline constexpr std::string_view kRestoreCursor =
    "\x1b"
    "8";
inline constexpr std::string_view kBell = "\a";

// SGR, the pen for what follows. Every pen set starts from the default one, so nothing of the
// pen before stays: kPenFromDefault, then ";" and a parameter for each part, then kPenEnd.
inline constexpr std::string_view kPenFromDefault = "\x1b[0";
inline constexpr std::string_view kPenEnd = "m";
// Default colours, no blink.
inline constexpr std::string_view kResetAttributes = kJoinedEscapes<kPenFromDefault, kPenEnd>;

// The second screen of the terminal, which keeps the sysop's own picture underneath.
inline constexpr std::string_view kEnterAlternateScreen = "\x1b[?1049h";
inline constexpr std::string_view kNormalScreen = "\x1b[?1049l";
// Default colours, the cursor shown, the normal screen back: the terminal as the sysop had it.
inline constexpr std::string_view kLeaveAlternateScreen =
    kJoinedEscapes<kResetAttributes, kShowCursor, kNormalScreen>;
// Default colours, the whole terminal blanked, the cursor top left.
inline constexpr std::string_view kClearTerminal =
    kJoinedEscapes<kResetAttributes, kCursorHome, kEraseScreen>;

// A control sequence of two numbers: ESC [ first ; second final.
inline std::string ControlSequence(int first, int second, char final) {
  std::string sequence(kControlSequence);
  sequence += std::to_string(first);
  sequence += ';';
  sequence += std::to_string(second);
  sequence += final;
  return sequence;
}

// The cursor to `row`, `column` (1-based).
inline std::string CursorPosition(int row, int column) {
  return ControlSequence(row, column, 'H');
}

// The scroll region: rows `top` to `bottom` (1-based).
inline std::string ScrollRegion(int top, int bottom) {
  return ControlSequence(top, bottom, 'r');
}

}  // namespace platform
