#pragma once

#include <string_view>

namespace platform {

// The escape sequences the door and the sysop monitor send to the sysop's terminal (and the
// console feeds its own screen), each spelled here only.
inline constexpr std::string_view kEscape = "\x1b";
inline constexpr std::string_view kControlSequence = "\x1b[";
inline constexpr std::string_view kResetAttributes = "\x1b[0m";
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
// The second screen of the terminal, which keeps the sysop's own picture underneath.
inline constexpr std::string_view kEnterAlternateScreen = "\x1b[?1049h";
// Default colours, the cursor shown, the normal screen back: the terminal as the sysop had it.
inline constexpr std::string_view kLeaveAlternateScreen = "\x1b[0m\x1b[?25h\x1b[?1049l";
// Default colours, the whole terminal blanked, the cursor top left.
inline constexpr std::string_view kClearTerminal = "\x1b[0m\x1b[H\x1b[2J";

}  // namespace platform
