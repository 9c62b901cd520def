// The console's frame (what the sysop's terminal and the monitor draw) is made once per change
// and must follow every kind of change of the screen.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/console/local_console.h"
#include "platform/console/screen_renderer.h"

namespace platform {
namespace {

// The frame as read cell by cell from the screen itself.
ScreenFrame ReadCellByCell(const LocalConsole& console) {
  ScreenFrame frame;
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      frame.At(row, column) = console.CellAt(row, column);
    }
  }
  frame.cursorRow = console.CursorRow();
  frame.cursorColumn = console.CursorColumn();
  frame.cursorVisible = console.CursorVisible();
  return frame;
}

TEST(ConsoleFrame, FollowsEveryKindOfChange) {
  struct Step {
    const char* name;
    std::function<void(LocalConsole&)> change;
  };
  // One console goes through all the steps in turn, so their order matters: "the cursor shown"
  // changes the frame only because the step before hid it. The cell written at row 25, column 80
  // lies outside the later text window of rows 1 to 23, so clearing that window is not meant to
  // reach it.
  const std::vector<Step> steps = {
      {"text through the console device", [](LocalConsole& c) { c.WriteConsole("Hello"); }},
      {"a colour and more text", [](LocalConsole& c) { c.WriteConsole("\x1b[1;33;44mX"); }},
      {"the cursor moved only", [](LocalConsole& c) { c.SetCursor(12, 40); }},
      {"the cursor hidden", [](LocalConsole& c) { c.ShowCursor(false); }},
      {"the cursor shown", [](LocalConsole& c) { c.WriteConsole("\x1b[?25h"); }},
      {"a BIOS cell write", [](LocalConsole& c) { c.WriteCell(25, 80, 0xDB, 0x4E); }},
      {"a teletype character", [](LocalConsole& c) { c.Teletype('t'); }},
      {"printed text", [](LocalConsole& c) { c.Print("printed"); }},
      {"the text window scrolled",
       [](LocalConsole& c) {
         // The cursor is put on the window's last row, 23, because only from there does a new line
         // have to scroll instead of just moving down.
         c.SetTextWindow(1, 23);
         c.SetCursor(23, 1);
         c.NewLine();
       }},
      {"the column past the last", [](LocalConsole& c) { c.WriteConsole("\x1b[1;75Habcdef"); }},
      {"the text window cleared", [](LocalConsole& c) { c.ClearWindow(); }},
      {"the whole screen cleared", [](LocalConsole& c) { c.ClearAll(); }},
  };
  LocalConsole console;
  EXPECT_EQ(console.Frame(), ReadCellByCell(console)) << "at the start";
  for (const Step& step : steps) {
    // This has to be a copy. Below, the frame is bound by reference, and a reference taken here
    // could show the new state too, leaving nothing to compare with.
    const ScreenFrame before = console.Frame();
    step.change(console);
    const ScreenFrame& after = console.Frame();
    EXPECT_EQ(after, ReadCellByCell(console)) << step.name;
    // Without this check a step that did nothing would pass the comparison above and prove nothing
    // about the frame being remade.
    EXPECT_NE(after, before) << step.name << " changes the frame";
  }
}

}  // namespace
}  // namespace platform
