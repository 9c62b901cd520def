// The console feed: bytes written to the virtual console as CONS:, then its cells read back.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/console/local_console.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::LocalConsole console;
  console.WriteConsole(std::string_view(reinterpret_cast<const char*>(data), size));
  unsigned sum = 0;
  for (int row = 1; row <= platform::kScreenRows; ++row) {
    for (int column = 1; column <= platform::kScreenColumns; ++column) {
      platform::ScreenCell cell = console.CellAt(row, column);
      sum += cell.character + cell.attribute;
    }
    sum += static_cast<unsigned>(console.RowText(row).size());
  }
  // Every cell read; the sum only keeps the reads from being optimised away.
  volatile unsigned kept = sum;
  (void)kept;
  return 0;
}
