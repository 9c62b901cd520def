#pragma once

// Colour art that scrolls, as the hard case of a screen a caller meets: 79 columns a line,
// the colour changed every few cells (about two thirds of the bytes are escape sequences),
// gaps skipped with cursor-forward, CR LF line ends, and never a cursor home or a clear, so
// every line scrolls the window by one. The same bytes on every run.
#include <cstddef>
#include <cstdint>
#include <string>

namespace bench {

inline std::string ScrollingColourArt(size_t minimumBytes) {
  static const char kShades[] = {'\xDB', '\xB2', '\xB1', '\xB0', '\xDC', '\xDF', ' ', '*'};
  std::string art;
  uint32_t state = 12345;
  auto next = [&state](uint32_t range) {
    state = state * 1103515245u + 12345u;
    return (state >> 16) % range;
  };
  while (art.size() < minimumBytes) {
    int column = 0;
    while (column < 79) {
      const int run = 1 + static_cast<int>(next(4));
      const uint32_t kind = next(16);
      if (kind == 0 && column + run + 2 < 79) {
        art += "\x1b[" + std::to_string(run + 2) + "C";
        column += run + 2;
        continue;
      }
      art += "\x1b[" + std::to_string(next(2)) + ";" + std::to_string(30 + next(8)) + ";" +
             std::to_string(40 + next(8)) + "m";
      for (int n = 0; n < run && column < 79; ++n, ++column) art += kShades[next(8)];
    }
    art += "\x1b[0m\r\n";
  }
  return art;
}

}  // namespace bench
