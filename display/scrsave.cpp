/*
 * Takes a snapshot of the local text screen and paints it back later. Saving is a single read of
 * the console; restoring clears both screens and sends the cells through WriteText in stretches of
 * equal colours. Rows 24-25 of the snapshot are left out, because ClearScreen has the live status
 * display redrawn there.
 */
#include "display/scrsave.h"

#include <string>

#include "display/attributes.h"
#include "display/error_trap.h"
#include "display/write_text.h"

namespace display {

void CopyTextScreen(getsys::Session& session, platform::ScreenImage& destination, int16_t page,
                    int16_t fast) {
  // One text page, no retrace to wait for: the page and the snow guard have nothing to do.
  (void)page;
  (void)fast;
  destination = session.io.console.ReadScreen();
}

void ScrSave(getsys::Session& session, platform::ScreenImage& buffer, int16_t page, int16_t fast) {
  WithErrorTrap(session, [&] { CopyTextScreen(session, buffer, page, fast); });
}

namespace {

struct RunColours {
  int16_t colour = 0;
  int16_t background = 0;
  bool blink = false;
  bool operator==(const RunColours&) const = default;
};

// The high byte of a cell is its attribute, the low byte its character. A split colour above 15
// carries the blink: 30 becomes colour 14 with blink set.
RunColours ColoursOf(uint16_t cell) {
  RunColours colours;
  SplitAttribute(static_cast<int16_t>(cell >> 8), colours.colour, colours.background);
  if (colours.colour > 15) {
    colours.colour = static_cast<int16_t>(colours.colour - 16);
    colours.blink = true;
  }
  return colours;
}

void WriteRun(getsys::Session& session, const std::string& run, const RunColours& colours,
              bool lineBreak) {
  // Colour codes stay off, so an '@' or '*' on the saved screen is repainted as a plain character.
  WriteText(session, run,
            {.colour = colours.colour,
             .background = colours.background,
             .blink = static_cast<int16_t>(colours.blink ? 1 : 0),
             .lineBreak = static_cast<int16_t>(lineBreak ? 1 : 0)});
}

}  // namespace

void RestoreScreen(getsys::Session& session, const platform::ScreenImage& buffer) {
  WithErrorTrap(session, [&] {
    ClearScreen(session);
    RunColours runColours = ColoursOf(buffer[0]);
    runColours.blink = false;
    std::string run;
    for (int row = 1; row <= 23; ++row) {
      for (int column = 1; column <= 80; ++column) {
        uint16_t cell = buffer[static_cast<size_t>((row - 1) * 80 + column - 1)];
        char character = static_cast<char>(cell & 0xFF);
        RunColours cellColours = ColoursOf(cell);
        if (cellColours == runColours) {
          run += character;
        } else {
          // The cell that ends a run is written on its own, and the next run starts empty in that
          // cell's colours.
          WriteRun(session, run, runColours, false);
          WriteRun(session, std::string(1, character), cellColours, false);
          run.clear();
          runColours = cellColours;
        }
        if (column == 80) {
          // The run may be empty here, but the call still supplies the line end. Row 23 gets none,
          // as LineBreaks would scroll the screen.
          WriteRun(session, run, cellColours, row < 23);
          run.clear();
        }
      }
    }
  });
}

}  // namespace display
