// The console feed: bytes written to the virtual console as the console device gets them,
// then its cells read back. The first byte chooses how the rest is cut into writes and when a
// reader looks in between, so deferred and immediate work are both exercised.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/console/local_console.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t mode = data[0];
  std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  platform::LocalConsole console;
  if (mode & 0x80) console.SetTextWindow(1, 23);
  const size_t piece = (mode & 0x0F) == 0 ? bytes.size() : (mode & 0x0F) * 7u;
  size_t checksum = 0;
  while (!bytes.empty()) {
    const std::string_view write = bytes.substr(0, piece == 0 ? bytes.size() : piece);
    bytes.remove_prefix(write.size());
    console.WriteConsole(write);
    if (mode & 0x40) checksum += static_cast<size_t>(console.CursorRow());
    if (mode & 0x20) console.Print(write.substr(0, 8));
  }
  const platform::ScreenImage image = console.ReadScreen();
  for (uint16_t cell : image) checksum += cell;
  checksum += static_cast<size_t>(console.CursorRow() + console.CursorColumn());
  return checksum == SIZE_MAX ? 1 : 0;
}
