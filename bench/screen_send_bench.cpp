// How fast the door's screens reach a caller (the menu over and over, colour art that scrolls,
// the event list), side by side in one run: raw writes of the file
// into a pseudo-terminal (what `cat` does), libvterm's own parse of the same file (turned from
// CP437 into UTF-8 once, beforehand), and the door kit's SendScreenFile and ShowTextFile into
// the same pseudo-terminal with the local screen kept (headless, as LINTEL_CONSOLE=none, and
// on a sysop's terminal, itself a drained pseudo-terminal) and with the drop file's display flag
// off; the headless screen is checked against a console that drew every byte. A reader thread
// drains the terminal as a caller's program would. Then the terminal probe, with a terminal that
// answers at once and with one that never answers.
//
// Run by hand (bench_screen_send, or make bench); it is no test. It takes about ten seconds.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bench/bench_files.h"
#include "bench/door_call.h"
#include "bench/drained_pty.h"
#include "bench/scrolling_art.h"
#include "getsys/session.h"
#include "lintel/detect_rip_terminal.h"
#include "lintel/show_text_file.h"
#include "platform/clock.h"
#include "platform/console/cp437.h"
#include "platform/console/local_console.h"
#include "platform/run_time_error.h"

namespace {

using bench::Clock;
using bench::ReadFile;
using bench::SecondsSince;
using bench::WriteFile;

constexpr size_t kAnsiFileBytes = size_t{4} << 20;
constexpr int kTextFileLines = 20000;
// How much libvterm is given at a time.
constexpr size_t kVtermPiece = 16 * 1024;
// Each rate is the best of this many runs.
constexpr int kRuns = 3;

// The caller's side of the pseudo-terminal: reads everything, counts it, and answers what a
// terminal answers (the cursor-position query, the RIP query when it speaks RIP, Enter at a
// page prompt) when told to.
class Reader {
 public:
  explicit Reader(int master) : master_(master), thread_([this] { Run(); }) {}
  ~Reader() {
    stop_ = true;
    thread_.join();
  }

  void Answer(bool cursorQuery, bool ripQuery, bool pagePrompts) {
    std::lock_guard<std::mutex> lock(mutex_);
    cursorQuery_ = cursorQuery;
    ripQuery_ = ripQuery;
    pagePrompts_ = pagePrompts;
  }
  size_t Count() const { return count_.load(); }
  void WaitFor(size_t total) const {
    while (count_.load() < total) std::this_thread::yield();
  }
  // Until nothing more has come for 50 ms.
  void WaitQuiet() const {
    size_t seen = count_.load();
    for (;;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      if (count_.load() == seen) return;
      seen = count_.load();
    }
  }

 private:
  void Run() {
    std::vector<char> buffer(64 * 1024);
    std::string tail;
    while (!stop_) {
      ssize_t got = read(master_, buffer.data(), buffer.size());
      if (got <= 0) {
        // Wake as soon as more arrives, as a terminal program does.
        pollfd readable{master_, POLLIN, 0};
        poll(&readable, 1, 10);
        continue;
      }
      count_ += static_cast<size_t>(got);
      bool cursor, rip, pages;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        cursor = cursorQuery_;
        rip = ripQuery_;
        pages = pagePrompts_;
      }
      if (!cursor && !rip && !pages) {
        tail.clear();
        continue;
      }
      // Queries may be cut between two reads: look at the end of the last read too.
      std::string seen = tail + std::string(buffer.data(), static_cast<size_t>(got));
      auto answer = [&](std::string_view query, std::string_view reply) {
        for (size_t at = seen.find(query); at != std::string::npos; at = seen.find(query, at + 1)) {
          if (at + query.size() > tail.size()) Write(reply);
        }
      };
      if (cursor) answer("\x1b[6n", "\x1b[24;80R");
      if (rip) answer("\x1b[!", "RIPSCRIP015400");
      if (pages) answer("to Exit", "\r");
      tail = seen.substr(seen.size() > 16 ? seen.size() - 16 : 0);
    }
  }
  void Write(std::string_view bytes) const {
    while (!bytes.empty()) {
      ssize_t put = write(master_, bytes.data(), bytes.size());
      if (put > 0) bytes.remove_prefix(static_cast<size_t>(put));
    }
  }

  int master_;
  std::atomic<bool> stop_{false};
  std::atomic<size_t> count_{0};
  std::mutex mutex_;
  bool cursorQuery_ = false;
  bool ripQuery_ = false;
  bool pagePrompts_ = false;
  std::thread thread_;
};

// `cat`: the file's bytes written into the terminal as fast as it takes them.
double RawWrites(int slave, Reader& reader, const std::string& bytes) {
  const size_t start = reader.Count();
  const Clock::time_point began = Clock::now();
  std::string_view rest = bytes;
  while (!rest.empty()) {
    ssize_t put = write(slave, rest.data(), std::min<size_t>(rest.size(), 128 * 1024));
    if (put > 0) rest.remove_prefix(static_cast<size_t>(put));
  }
  reader.WaitFor(start + bytes.size());
  return SecondsSince(began);
}

// libvterm on its own: the whole UTF-8 text into an 80 x 25 screen.
double VtermParse(const std::string& utf8) {
  VTerm* vterm = vterm_new(25, 80);
  vterm_set_utf8(vterm, 1);
  vterm_output_set_callback(
      vterm, [](const char*, size_t, void*) {}, nullptr);
  VTermScreen* screen = vterm_obtain_screen(vterm);
  vterm_screen_reset(screen, 1);
  const Clock::time_point began = Clock::now();
  // In pieces as a terminal reads them; libvterm keeps a character cut between two.
  for (size_t at = 0; at < utf8.size(); at += kVtermPiece) {
    vterm_input_write(vterm, utf8.data() + at, std::min(kVtermPiece, utf8.size() - at));
  }
  const double seconds = SecondsSince(began);
  vterm_free(vterm);
  return seconds;
}

// A remote call on the terminal's slave as COM1, the local screen headless or on the sysop's
// terminal (`console`, a device path).
class DoorCall : public bench::DoorCall {
 public:
  explicit DoorCall(const std::string& slavePath, const std::string& console = "none")
      : bench::DoorCall({{"LINTEL_COM1", slavePath}, {"LINTEL_CONSOLE", console}}) {}
};

// Whether the local screen a send leaves (on a call of its own, the screen blank before) is
// the one of a console that drew every byte, reading the screen after each.
bool SameAsDrawingEveryByte(const std::string& slavePath, const std::filesystem::path& file,
                            const std::string& bytes, Reader& reader) {
  DoorCall call(slavePath);
  const size_t start = reader.Count();
  std::string name = file.string();
  lintel::SendScreenFile(call.session(), name, 0, 1);
  reader.WaitFor(start + bytes.size());
  platform::LocalConsole everyByte;
  everyByte.SetTextWindow(1, 25);
  for (size_t at = 0; at < bytes.size(); ++at) {
    everyByte.WriteConsole(std::string_view(bytes).substr(at, 1));
    (void)everyByte.CursorRow();
  }
  everyByte.SetTextWindow(1, 23);
  const platform::LocalConsole& sent = call.session().io.console;
  return sent.ReadScreen() == everyByte.ReadScreen() && sent.CursorRow() == everyByte.CursorRow() &&
         sent.CursorColumn() == everyByte.CursorColumn();
}

double Best(const std::function<double()>& run) {
  double best = 1e30;
  for (int n = 0; n < kRuns; ++n) best = std::min(best, run());
  return best;
}

double MegabytesPerSecond(size_t bytes, double seconds) {
  return static_cast<double>(bytes) / 1e6 / seconds;
}

void Report(const char* what, size_t bytes, double seconds, double raw, double vterm) {
  const double rate = MegabytesPerSecond(bytes, seconds);
  std::printf("  %-44s %8.1f MB/s", what, rate);
  if (raw > 0) std::printf("   %5.2f x raw", rate / raw);
  if (vterm > 0) std::printf("   %5.2f x libvterm", rate / vterm);
  std::printf("\n");
}

// One file through every path. One call at a time (a session owns the hang-up signals).
void Measure(const char* title, const std::filesystem::path& file, const std::string& slavePath,
             int slave, Reader& reader, const std::string& sysopTerminal, bool alsoShowTextFile) {
  const std::string bytes = ReadFile(file);
  const std::string utf8 = platform::Cp437ToUtf8(bytes, true);
  std::printf("%s: %zu bytes\n", title, bytes.size());

  const double raw =
      MegabytesPerSecond(bytes.size(), Best([&] { return RawWrites(slave, reader, bytes); }));
  const double vterm = MegabytesPerSecond(bytes.size(), Best([&] { return VtermParse(utf8); }));
  Report("raw writes (cat)", bytes.size(), bytes.size() / raw / 1e6, 0, 0);
  Report("libvterm parse", bytes.size(), bytes.size() / vterm / 1e6, raw, 0);

  auto send = [&](DoorCall& door, int16_t displayOn) {
    return Best([&] {
      door.session().record.displayOn = displayOn;
      const size_t start = reader.Count();
      const Clock::time_point began = Clock::now();
      std::string name = file.string();
      lintel::SendScreenFile(door.session(), name, 0, 1);
      reader.WaitFor(start + bytes.size());
      return SecondsSince(began);
    });
  };
  {
    DoorCall shown(slavePath, sysopTerminal);
    Report("SendScreenFile, on the sysop's terminal", bytes.size(), send(shown, -1), raw, vterm);
  }
  std::printf(
      "  headless screen = drawing every byte: %s\n",
      SameAsDrawingEveryByte(slavePath, file, bytes, reader) ? "yes" : "NO, the skipping is wrong");
  DoorCall call(slavePath);
  Report("SendScreenFile, screen kept (headless)", bytes.size(), send(call, -1), raw, vterm);
  Report("SendScreenFile, display flag off", bytes.size(), send(call, 0), raw, vterm);
  getsys::SessionRecord& r = call.session().record;

  if (alsoShowTextFile) {
    auto show = [&](int16_t displayOn) {
      return Best([&] {
        r.displayOn = displayOn;
        reader.Answer(false, false, true);
        const Clock::time_point began = Clock::now();
        std::string name = file.string();
        lintel::ShowTextFile(call.session(), name, 0, 1);
        const double seconds = SecondsSince(began);
        reader.WaitQuiet();
        reader.Answer(false, false, false);
        return seconds;
      });
    };
    std::printf("  (ShowTextFile pages every 21 lines; the reader answers each page prompt)\n");
    Report("ShowTextFile, screen kept (headless)", bytes.size(), show(-1), raw, vterm);
    Report("ShowTextFile, display flag off", bytes.size(), show(0), raw, vterm);
  }
}

double Probe(DoorCall& call, Reader& reader, bool cursor, bool rip) {
  getsys::SessionRecord& r = call.session().record;
  r.ripCheckEnabled = 1;
  r.ripDetected = 0;
  r.ansiDetected = 1;
  reader.Answer(cursor, rip, false);
  const Clock::time_point began = Clock::now();
  lintel::DetectRipTerminal(call.session());
  const double seconds = SecondsSince(began);
  reader.Answer(false, false, false);
  reader.WaitQuiet();
  return seconds;
}

}  // namespace

int main() {
  int master = -1;
  int slave = -1;
  char slaveName[256] = {};
  if (openpty(&master, &slave, slaveName, nullptr, nullptr) != 0) {
    std::perror("openpty");
    return 1;
  }
  termios mode{};
  tcgetattr(slave, &mode);
  cfmakeraw(&mode);
  tcsetattr(slave, TCSANOW, &mode);
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);

  char directoryTemplate[] = "/tmp/bench-screen-XXXXXX";
  if (mkdtemp(directoryTemplate) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::filesystem::path directory = directoryTemplate;

  // The ANSI menu, over and over to 4 MiB; an event list of 20,000 callers.
  WriteFile(directory / "BIG.ANS", bench::RepeatedMenu(LINTEL_SOURCE_DIR, kAnsiFileBytes));
  WriteFile(directory / "ART.ANS", bench::ScrollingColourArt(kAnsiFileBytes));
  std::string list;
  for (int n = 1; n <= kTextFileLines; ++n) {
    std::string line = "VORDIX CALLER NUMBER " + std::to_string(n);
    line += std::string(32 - line.size() % 8, ' ') + "/TALVERN\r\n";
    list += line;
  }
  WriteFile(directory / "TALVERN.BAT", list);

  int status = 0;
  try {
    Reader reader(master);
    bench::DrainedPty sysop;  // the sysop's terminal
    Measure("4 MiB ANSI screen (the menu, H)", directory / "BIG.ANS", slaveName, slave, reader,
            sysop.Path(), false);
    Measure("4 MiB colour art that scrolls", directory / "ART.ANS", slaveName, slave, reader,
            sysop.Path(), false);
    Measure("20,000-line event list (V)", directory / "TALVERN.BAT", slaveName, slave, reader,
            sysop.Path(), true);
    DoorCall call(slaveName);

    std::printf("terminal probe (DetectRipTerminal)\n");
    std::printf("  %-44s %8.2f s\n", "answers ANSI at once, no RIP",
                Probe(call, reader, true, false));
    std::printf("  %-44s %8.2f s\n", "answers RIP and ANSI at once",
                Probe(call, reader, true, true));
    std::printf("  %-44s %8.2f s\n", "never answers", Probe(call, reader, false, false));
  } catch (const platform::ProgramExit& exit) {
    std::fprintf(stderr, "the session ended (exit code %d)\n", exit.exitCode);
    status = 1;
  } catch (const platform::RunTimeError& error) {
    std::fprintf(stderr, "run-time error %d\n", error.code);
    status = 1;
  }
  std::filesystem::remove_all(directory);
  close(slave);
  close(master);
  return status;
}
