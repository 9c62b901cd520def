// The console feed: bytes written to the virtual console as the console device gets them,
// then its cells read back. The first byte chooses how the rest is cut into writes, when a
// reader looks in between and whether the line's waits come between (with small sizes of what
// waits, so the stretches planned a step at a time end in every kind of place), so deferred and
// immediate work are both exercised. A second console
// gets the same bytes one at a time with a reader after each (so nothing is ever left undrawn):
// both must end with the same screen, or the skipping of drawn-over bytes is wrong.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/console/local_console.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t mode = data[0];
  std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  platform::LocalConsole console;
  if (mode & 0x80) console.SetTextWindow(1, 23);
  const bool lineWaits = (mode & 0x10) != 0;
  if (lineWaits) console.SetDeferredDrawing({512, 8, 96, 64});
  const size_t piece = (mode & 0x0F) == 0 ? bytes.size() : (mode & 0x0F) * 7u;
  size_t checksum = 0;
  while (!bytes.empty()) {
    const std::string_view write = bytes.substr(0, piece == 0 ? bytes.size() : piece);
    bytes.remove_prefix(write.size());
    console.WriteConsole(write);
    while (lineWaits && console.DrawDueBytes()) {
    }
    if (mode & 0x40) checksum += static_cast<size_t>(console.CursorRow());
    if (mode & 0x20) console.Print(write.substr(0, 8));
  }
  platform::LocalConsole stepwise;
  if (mode & 0x80) stepwise.SetTextWindow(1, 23);
  const std::string_view all(reinterpret_cast<const char*>(data + 1), size - 1);
  for (size_t at = 0; at < all.size(); ++at) {
    stepwise.WriteConsole(all.substr(at, 1));
    (void)stepwise.CursorRow();
    if ((mode & 0x20) && piece != 0 && (at + 1) % piece == 0) {
      stepwise.Print(all.substr(at + 1 - piece, piece).substr(0, 8));
    }
  }
  const platform::ScreenImage image = console.ReadScreen();
  if (!(mode & 0x20) || piece == all.size()) {
    // Print between writes is placed the same way in both only when the pieces line up.
    if (image != stepwise.ReadScreen() || console.CursorRow() != stepwise.CursorRow() ||
        console.CursorColumn() != stepwise.CursorColumn()) {
      __builtin_trap();
    }
  }
  for (uint16_t cell : image) checksum += cell;
  checksum += static_cast<size_t>(console.CursorRow() + console.CursorColumn());
  return checksum == SIZE_MAX ? 1 : 0;
}
