/*
 * Sends text to the caller's line and the local console, keeping one cursor position for both in
 * the session record. WriteText builds two forms of a text, one with ANSI colour sequences and one
 * plain; the record's ANSI settings pick the form sent, and the plain one gives the length for
 * centring and cursor movement. Line ends go through LineBreaks, which holds the row within 1-23.
 * ClearScreen resets the position and redraws the status display. SendToCaller checks for a
 * hang-up after each send.
 */
#include "display/write_text.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "display/carrier_watch.h"
#include "display/error_trap.h"
#include "display/status_line.h"
#include "platform/console/local_console.h"
#include "platform/line/serial_line.h"

namespace display {

namespace {

constexpr std::string_view kEsc = "\x1b";
constexpr std::string_view kReset = "\x1b[0m";
constexpr std::string_view kCodeCharacters = "@^|{}~`";

// The bright colour a code character stands for.
int16_t CodeColour(char code) {
  switch (code) {
    case '@':
      return 11;
    case '^':
      return 12;
    case '|':
      return 13;
    case '{':
      return 14;
    case '}':
      return 15;
    case '~':
      return 9;
    default:  // grave accent
      return 10;
  }
}

bool IsCodeCharacter(char c) {
  return kCodeCharacters.find(c) != std::string_view::npos;
}

// Marks a coloured text blinking: the attribute digit of a dark colour becomes 5; a bright
// colour keeps its bold sequence and gets a blinking copy of the pieces after it.
std::string MarkBlinking(const getsys::Session& session, std::string coloured, int16_t colour,
                         int16_t background) {
  // The text must begin with a sequence from AnsiColourSequence, whose attribute digit is at index
  // 2: ESC "[0;33;40m" becomes ESC "[5;33;40m".
  if (colour >= 0 && colour <= 7) {
    if (coloured.size() >= 3) coloured[2] = '5';
    return coloured;
  }
  coloured = AnsiColourSequence(session, colour, background) + coloured;
  // The added sequence is 10 characters long, so the second one's attribute digit is at 10 + 2 =
  // 12. The first keeps its "1" for bold.
  if (coloured.size() >= 13) coloured[12] = '5';
  return coloured;
}

// Finding fewer than two is normal: StripColourCodes has already taken a prefixed opening code out
// of the plain text.
void DeleteFirstTwo(std::string& text, char c) {
  for (int n = 0; n < 2; ++n) {
    size_t at = text.find(c);
    if (at == std::string::npos) return;
    text.erase(at, 1);
  }
}

void SendToCaller(getsys::Session& session, std::string_view bytes) {
  session.io.line.CommSendString(bytes);
  CheckCarrierNotification(session);
}

}  // namespace

void AnsiColour(const getsys::Session& session, int16_t colour, int16_t background,
                std::string& fgPiece, std::string& bgPiece) {
  // Indexed by PC colour, whose order differs from ANSI's: PC blue is 1 and red 4, ANSI blue 34
  // and red 31. Every entry has the same length, which MarkBlinking relies on.
  static constexpr std::array<std::string_view, 16> kForeground = {
      "[0;30;", "[0;34;", "[0;32;", "[0;36;", "[0;31;", "[0;35;", "[0;33;", "[0;37;",
      "[1;30;", "[1;34;", "[1;32;", "[1;36;", "[1;31;", "[1;35;", "[1;33;", "[1;37;"};
  static constexpr std::array<std::string_view, 8> kBackground = {"40m", "44m", "42m", "46m",
                                                                  "41m", "45m", "43m", "47m"};
  if (session.record.ansiGraphics == 0) {
    fgPiece = std::string(kEsc) + "[1;37;";
    bgPiece = "40m";
    return;
  }
  fgPiece = std::string(kEsc);
  // A colour out of range falls back to bright white, a background out of range to black.
  fgPiece += colour >= 0 && colour <= 15 ? kForeground[colour] : "[1;37;";
  bgPiece = background >= 1 && background <= 7 ? kBackground[background] : "40m";
}

std::string AnsiColourSequence(const getsys::Session& session, int16_t colour, int16_t background) {
  std::string fg, bg;
  AnsiColour(session, colour, background, fg, bg);
  return fg + bg;
}

void StripColourCodes(std::string& text, int start) {
  const int n = static_cast<int>(text.size());
  auto isTwoCharacterCode = [&](size_t at) {
    return at + 1 < text.size() && (text[at] == '*' || text[at] == '%') &&
           IsCodeCharacter(text[at + 1]);
  };
  auto isThreeCharacterCode = [&](size_t at) {
    if (at + 2 >= text.size()) return false;
    bool prefix =
        (text[at] == '%' && text[at + 1] == '*') || (text[at] == '*' && text[at + 1] == '%');
    return prefix && IsCodeCharacter(text[at + 2]);
  };
  // The text shrinks while the loop runs to its old length, so both tests check the current size.
  // The three-character test comes first: in "%*@Hi" the other would match only at the '*' and
  // leave the '%' behind.
  for (int i = std::max(start, 1); i <= n; ++i) {
    auto at = static_cast<size_t>(i - 1);
    if (isThreeCharacterCode(at)) text.erase(at, 3);
    if (isTwoCharacterCode(at)) text.erase(at, 2);
  }
}

void WriteText(getsys::Session& session, std::string_view textIn, const WriteOptions& o) {
  WithErrorTrap(session, [&] {
    getsys::SessionRecord& r = session.record;
    if (o.row != 0) r.cursorRow = o.row;
    if (o.column != 0) r.cursorCol = o.column;

    std::string text(textIn);
    // The case changes before any sequence is added; upper-casing later would turn the closing "m"
    // of a sequence into "M".
    if (o.caseMode == 1 || o.caseMode == -1) {
      for (char& c : text) {
        auto byte = static_cast<unsigned char>(c);
        c = static_cast<char>(o.caseMode == 1 ? std::toupper(byte) : std::tolower(byte));
      }
    }

    std::string coloured = AnsiColourSequence(session, o.colour, o.background) + text;
    if (o.blink != 0) coloured = MarkBlinking(session, coloured, o.colour, o.background);
    std::string plain = text;

    if (o.colourCodes != 0) {
      size_t star = plain.find('*');
      size_t percent = plain.find('%');
      if (star != std::string::npos || percent != std::string::npos) {
        // A missing character gives npos, the largest value, so the minimum is the first prefix
        // present; adding 1 makes it a 1-based position.
        StripColourCodes(plain, static_cast<int>(std::min(star, percent)) + 1);
      }
      if (r.suppressCodes == 0) {
        size_t origin = 0;  // 0-based index of the scan's last opening position + 1
        // Each pass replaces one pair and scans again, as the string has been rebuilt. With base
        // colour 15, "Hi ^you^" becomes "Hi " in white and "you" in colour 12, and the plain form
        // becomes "Hi you". A code without a partner stays in the text as a character.
        for (bool processed = true; processed;) {
          processed = false;
          for (size_t i = origin; i < coloured.size(); ++i) {
            char code = coloured[i];
            if (!IsCodeCharacter(code)) continue;
            origin = i + 1;
            size_t j = coloured.find(code, i + 1);
            if (j == std::string::npos) continue;

            int16_t segmentColour = CodeColour(code);
            bool segmentBlink = false;
            DeleteFirstTwo(plain, code);
            size_t headEnd = i;
            // A '*' before the opening code takes the dark shade (12 becomes 4), a '%' makes the
            // segment blink, and both together do both. The two-character prefixes are tested
            // first, or one of their characters would stay in the text.
            if (i >= 2 && ((coloured[i - 2] == '%' && coloured[i - 1] == '*') ||
                           (coloured[i - 2] == '*' && coloured[i - 1] == '%'))) {
              headEnd = i - 2;
              segmentColour -= 8;
              segmentBlink = true;
            } else if (i >= 1 && coloured[i - 1] == '*') {
              headEnd = i - 1;
              segmentColour -= 8;
            } else if (i >= 1 && coloured[i - 1] == '%') {
              headEnd = i - 1;
              segmentBlink = true;
            }
            std::string head = coloured.substr(0, headEnd);
            std::string inner = AnsiColourSequence(session, segmentColour, o.background) +
                                coloured.substr(i + 1, j - i - 1);
            std::string rest =
                AnsiColourSequence(session, o.colour, o.background) + coloured.substr(j + 1);
            if (o.blink != 0) rest = MarkBlinking(session, rest, o.colour, o.background);
            if (segmentBlink) inner = MarkBlinking(session, inner, segmentColour, o.background);
            // The resets keep blinking from leaking into the next piece, since a bright sequence
            // sets bold without clearing blink. The scan resumes inside the inserted sequences,
            // which contain no code characters, so pairs nested in the segment are handled too.
            coloured = head + std::string(kReset) + inner + std::string(kReset) + rest;
            processed = true;
            break;
          }
        }
      }
    }

    // Rows 24-25 belong to the status display, so text is kept out of them.
    r.cursorRow = std::clamp<int16_t>(r.cursorRow, 1, 23);
    r.cursorCol = std::clamp<int16_t>(r.cursorCol, 1, 80);
    if (o.centre == 1 && plain.size() <= 80) {
      // The plain length counts, not the sequences: 20 characters start at column 30.
      r.cursorCol =
          static_cast<int16_t>(std::max<int>(1, (80 - static_cast<int>(plain.size())) / 2));
    }

    std::string output;
    if (r.ansiDetected == -1) {
      output = std::string(kEsc) + "[" + std::to_string(r.cursorRow) + ";" +
               std::to_string(r.cursorCol) + "f" + (r.ansiGraphics == -1 ? coloured : plain) +
               std::string(kReset);
    } else {
      output = plain;
    }

    if (r.displayOn == -1) {
      session.io.console.SetCursor(r.cursorRow, r.cursorCol);
      session.io.console.WriteConsole(output);
    }
    if (r.localMode == 0) {
      // Added after the local echo, so the bell sounds only at the caller's end.
      if (o.bell != 0) output += '\x07';
      SendToCaller(session, output);
    }

    // The column must be advanced before LineBreaks, which sets it back to 1.
    r.cursorCol = static_cast<int16_t>(std::min<size_t>(r.cursorCol + plain.size(), 80));
    if (o.lineBreak != 0) LineBreaks(session, 1);
    session.io.console.SetColour(15, 0);
    // Suppression lasts for one WriteText call.
    r.suppressCodes = 0;
  });
}

void LineBreaks(getsys::Session& session, int16_t count) {
  WithErrorTrap(session, [&] {
    getsys::SessionRecord& r = session.record;
    if (count < 1) return;
    for (int n = 0; n < count; ++n) {
      if (r.localMode == 0) SendToCaller(session, r.crLf);
      if (r.displayOn == -1) session.io.console.NewLine();
      ++r.cursorRow;
      if (r.cursorRow > 23) {
        // The caller's screen scrolls with one more line end, except while a lone carriage
        // return stands in the input.
        if (r.inputText != "\r") SendToCaller(session, r.crLf);
        r.cursorRow = 23;
      }
    }
    r.cursorCol = 1;
  });
}

void ClearScreen(getsys::Session& session, int16_t& background) {
  WithErrorTrap(session, [&] {
    getsys::SessionRecord& r = session.record;
    r.cursorRow = 1;
    r.cursorCol = 1;
    // The folded value goes back to the caller's variable: 20 becomes 4, and anything above 31
    // becomes 0.
    if (background >= 8 && background <= 15) {
      background = static_cast<int16_t>(background - 8);
    } else if (background >= 16 && background <= 23) {
      background = static_cast<int16_t>(background - 16);
    } else if (background >= 24 && background <= 31) {
      background = static_cast<int16_t>(background - 24);
    } else if (background > 31) {
      background = 0;
    }
    std::string clear = AnsiColourSequence(session, 15, background) + "\x1b[2J";
    // A terminal without ANSI gets a form feed instead of the clear sequence.
    if (r.localMode == 0) SendToCaller(session, r.ansiDetected == -1 ? clear : "\x0c");
    if (r.displayOn == -1) {
      platform::LocalConsole& console = session.io.console;
      console.SetCursor(1, 1);
      if (r.ansiDetected == -1) {
        console.WriteConsole(clear + "\r\n");
      } else {
        console.ClearWindow();
      }
    }
    // Comes last: with the display on, it returns the local cursor to row 1, column 1 from the
    // record, undoing the line end written above.
    DrawStatusLine(session);
  });
}

void ClearScreen(getsys::Session& session) {
  int16_t background = 0;
  ClearScreen(session, background);
}

}  // namespace display
