#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "getsys/session.h"

namespace display {

// The ten settings of a WriteText call; every one defaults to 0 but the colour (15).
struct WriteOptions {
  int16_t colour = 15;      // 0-15
  int16_t background = 0;   // 0-7
  int16_t blink = 0;        // nonzero: the base text blinks
  int16_t bell = 0;         // nonzero: a bell to the caller after the text
  int16_t row = 0;          // nonzero: move there first
  int16_t column = 0;       // nonzero: move there first
  int16_t lineBreak = 0;    // nonzero: one line break after the text
  int16_t centre = 0;       // exactly 1: centre the text on the line
  int16_t caseMode = 0;     // 1 upper case, -1 lower case
  int16_t colourCodes = 0;  // nonzero: interpret the colour codes
};

// Writes `text` to the caller (ANSI or plain) and echoes it on the local screen, keeping
// cursorRow and cursorCol.
void WriteText(getsys::Session& session, std::string_view text, const WriteOptions& options);

// The ANSI pieces of a colour pair: ESC "[a;3f;" and "4bm".
void AnsiColour(const getsys::Session& session, int16_t colour, int16_t background,
                std::string& fgPiece, std::string& bgPiece);
// Both pieces joined: the 10-character SGR sequence.
std::string AnsiColourSequence(const getsys::Session& session, int16_t colour, int16_t background);

// Removes prefixed colour codes ("*@", "%@", "%*@", "*%@", ...) from `text` in place,
// scanning from the 1-based position `start`.
void StripColourCodes(std::string& text, int start);

// `count` line ends on both screens.
void LineBreaks(getsys::Session& session, int16_t count);

// Clears both screens; folds the caller's `background` into 0-7.
void ClearScreen(getsys::Session& session, int16_t& background);
// ClearScreen with background 0, as every call in the door makes it.
void ClearScreen(getsys::Session& session);

}  // namespace display
