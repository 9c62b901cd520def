/*
 * Steps the local cursor back one cell, wrapping to the end of the row above, and blanks the cell
 * it reaches.
 */
#include "display/local_backspace.h"

#include "platform/console/local_console.h"

namespace display {

void LocalBackspace(getsys::Session& session, int16_t& row, int16_t& column) {
  platform::LocalConsole& console = session.io.console;
  int r = console.CursorRow();
  int c = console.CursorColumn();
  if (c > 1) {
    --c;
  } else if (r > 1) {
    --r;
    c = platform::kScreenColumns;
  }
  // From row 1, column 1 there is no step back, so that cell itself is blanked.
  console.SetCursor(r, c);
  console.Teletype(' ');
  row = static_cast<int16_t>(r);
  column = static_cast<int16_t>(c);
}

}  // namespace display
