// The sysop's console against the line: how fast 4 MiB of ANSI screens, 4 MiB of colour art
// that scrolls and 20,000 lines of text go to a caller's pseudo-terminal (drained by a reader
// thread) in 16 KB pieces, bare and with each piece also written to the console: kept on a sysop's
// terminal (itself a drained pseudo-terminal) and headless with nobody watching, a reader of the
// cells at the end, once in series with blocking writes and once with its due work done in the
// line's waits, as the door's line does it; and the console's work alone on the sysop's
// terminal, with no line in series with it. libvterm's own parse of the same bytes (converted to
// UTF-8 once beforehand) is the measure for the kept screen. Each case ends with a check that the
// headless screen equals a console that was given every byte one at a time and read after each (so
// it skipped nothing). Run by hand (bench_console_feed); it is no test.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "bench/drained_pty.h"
#include "bench/scrolling_art.h"
#include "platform/clock.h"
#include "platform/console/cp437.h"
#include "platform/console/local_console.h"

namespace {

using bench::DrainedPty;

constexpr size_t kPiece = 16 * 1024;
constexpr int kRounds = 3;

void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n > 0) bytes.remove_prefix(static_cast<size_t>(n));
  }
}

double MegabytesPerSecond(size_t bytes, const std::function<void()>& run) {
  const auto start = std::chrono::steady_clock::now();
  for (int round = 0; round < kRounds; ++round) run();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / kRounds;
  return static_cast<double>(bytes) / seconds / 1e6;
}

void Send(const std::string& file, int line, platform::LocalConsole* console) {
  for (size_t at = 0; at < file.size(); at += kPiece) {
    const std::string_view piece = std::string_view(file).substr(at, kPiece);
    WriteAll(line, piece);
    if (console != nullptr) console->WriteConsole(piece);
  }
  if (console != nullptr) (void)console->CellAt(1, 1);
}

// As the door's line sends: writes that do not block, and the console's due work done in the
// moments the line takes nothing, before waiting for it.
void SendInTheLinesWaits(const std::string& file, int line, platform::LocalConsole& console) {
  const int flags = fcntl(line, F_GETFL);
  fcntl(line, F_SETFL, flags | O_NONBLOCK);
  for (size_t at = 0; at < file.size(); at += kPiece) {
    std::string_view piece = std::string_view(file).substr(at, kPiece);
    console.WriteConsole(piece);
    while (!piece.empty()) {
      const ssize_t n = write(line, piece.data(), piece.size());
      if (n > 0) {
        piece.remove_prefix(static_cast<size_t>(n));
      } else if (!console.DrawDueBytes()) {
        pollfd writable{line, POLLOUT, 0};
        poll(&writable, 1, -1);
      }
    }
  }
  (void)console.CellAt(1, 1);
  fcntl(line, F_SETFL, flags);
}

// Whether consoles fed `file` in pieces, with and without the line's waits between, end with
// the screen of one that drew every byte.
bool SameAsDrawingEveryByte(const std::string& file, int windowBottom) {
  platform::LocalConsole pieces;
  platform::LocalConsole waits;
  pieces.SetTextWindow(1, windowBottom);
  waits.SetTextWindow(1, windowBottom);
  for (size_t at = 0; at < file.size(); at += kPiece) {
    pieces.WriteConsole(std::string_view(file).substr(at, kPiece));
    waits.WriteConsole(std::string_view(file).substr(at, kPiece));
    while (waits.DrawDueBytes()) {
    }
  }
  platform::LocalConsole everyByte;
  everyByte.SetTextWindow(1, windowBottom);
  for (size_t at = 0; at < file.size(); ++at) {
    everyByte.WriteConsole(std::string_view(file).substr(at, 1));
    (void)everyByte.CursorRow();
  }
  auto same = [&](const platform::LocalConsole& console) {
    return console.ReadScreen() == everyByte.ReadScreen() &&
           console.CursorRow() == everyByte.CursorRow() &&
           console.CursorColumn() == everyByte.CursorColumn();
  };
  return same(pieces) && same(waits);
}

void Measure(const char* name, const std::string& file, int windowBottom) {
  const std::string utf8 = platform::Cp437ToUtf8(file, true);
  const double parse = MegabytesPerSecond(file.size(), [&] {
    VTerm* vterm = vterm_new(25, 80);
    vterm_set_utf8(vterm, 1);
    vterm_output_set_callback(
        vterm, [](const char*, size_t, void*) {}, nullptr);
    vterm_screen_reset(vterm_obtain_screen(vterm), 1);
    for (size_t at = 0; at < utf8.size(); at += kPiece) {
      vterm_input_write(vterm, utf8.data() + at, std::min(kPiece, utf8.size() - at));
    }
    vterm_free(vterm);
  });
  DrainedPty line;
  const double raw = MegabytesPerSecond(file.size(), [&] { Send(file, line.Slave(), nullptr); });
  DrainedPty sysop;
  const platform::SystemClock clock;
  const double kept = MegabytesPerSecond(file.size(), [&] {
    platform::LocalConsole console(sysop.OpenSlave(), clock);
    console.SetTextWindow(1, windowBottom);
    Send(file, line.Slave(), &console);
  });
  // The console's own work on the sysop's terminal, without the line in series with it (the
  // door overlaps the two: SendScreenFile in bench_screen_send).
  const double consoleAlone = MegabytesPerSecond(file.size(), [&] {
    platform::LocalConsole console(sysop.OpenSlave(), clock);
    console.SetTextWindow(1, windowBottom);
    for (size_t at = 0; at < file.size(); at += kPiece) {
      console.WriteConsole(std::string_view(file).substr(at, kPiece));
    }
    (void)console.CellAt(1, 1);
  });
  const double headless = MegabytesPerSecond(file.size(), [&] {
    platform::LocalConsole console;
    console.SetTextWindow(1, windowBottom);
    Send(file, line.Slave(), &console);
  });
  const double inWaits = MegabytesPerSecond(file.size(), [&] {
    platform::LocalConsole console;
    console.SetTextWindow(1, windowBottom);
    SendInTheLinesWaits(file, line.Slave(), console);
  });
  std::printf("%s (%zu bytes)\n", name, file.size());
  std::printf("  raw writes into the pty        %8.1f MB/s\n", raw);
  std::printf("  libvterm's own parse           %8.1f MB/s\n", parse);
  std::printf("  screen kept on a terminal      %8.1f MB/s  %.2f of libvterm\n", kept,
              kept / parse);
  std::printf("  the console alone, on a terminal %7.1f MB/s  %.2f of libvterm\n", consoleAlone,
              consoleAlone / parse);
  std::printf("  headless, nobody watching      %8.1f MB/s  %.2f of raw writes\n", headless,
              headless / raw);
  std::printf("  headless, its work in the line's waits %5.1f MB/s  %.2f of raw writes\n", inWaits,
              inWaits / raw);
  std::printf("  headless screen = drawing every byte: %s\n",
              SameAsDrawingEveryByte(file, windowBottom) ? "yes" : "NO, the skipping is wrong");
}

std::string Repeated(const std::string& piece, size_t size) {
  std::string bytes;
  while (bytes.size() < size) bytes += piece;
  return bytes;
}

}  // namespace

int main() {
  std::ifstream menu(LINTEL_SOURCE_DIR "/samples/talvern.bbs", std::ios::binary);
  std::stringstream menuBytes;
  menuBytes << menu.rdbuf();
  Measure("ANSI menu, 4 MiB, window 1-23", Repeated(menuBytes.str(), 4u << 20), 23);
  Measure("scrolling colour art, 4 MiB, window 1-25", bench::ScrollingColourArt(4u << 20), 25);
  std::string list;
  for (int n = 0; n < 20000; ++n) {
    list += "VORDIX CALLER NUMBER " + std::to_string(n) + "            /TALVERN\r\n";
  }
  Measure("event list, 20,000 lines, window 1-23", list, 23);
  return 0;
}
