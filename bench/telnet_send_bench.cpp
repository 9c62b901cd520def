// How fast the door's screens reach a telnet caller, side by side in one run: raw write()s of
// the file into the caller's TCP connection, and the door kit's SendScreenFile over the same
// connection as a telnet line (LINTEL_COM1=fd:<k>, LINTEL_TELNET=1) with the local screen kept
// (headless, as LINTEL_CONSOLE=none) and with the drop file's display flag off, for a CP437
// caller and for a UTF-8 one. The caller's side reads as fast as it can. Rates are MB/s of
// file bytes (what the sysop's screen file holds; the wire carries more where 255 is doubled
// or a character goes as UTF-8); each case runs five times, interleaved with the others.
//
// Run by hand (bench_telnet_send, or make bench); it is no test. It takes about ten seconds.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bench/bench_files.h"
#include "bench/door_call.h"
#include "bench/scrolling_art.h"
#include "lintel/show_text_file.h"
#include "platform/line/caller_stream.h"
#include "platform/run_time_error.h"

namespace {

using bench::Clock;
using bench::ReadFile;
using bench::SecondsSince;
using bench::WriteFile;

constexpr size_t kFileBytes = size_t{4} << 20;
constexpr int kRuns = 5;

// A TCP connection on the loopback: the door's end (what a BBS hands a door) and the caller's.
struct Connection {
  int door = -1;
  int caller = -1;
  ~Connection() {
    if (door >= 0) close(door);
    if (caller >= 0) close(caller);
  }
};

bool Connect(Connection& connection) {
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  bool ok = listener >= 0 && bind(listener, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
            listen(listener, 1) == 0 &&
            getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) == 0;
  if (ok) {
    connection.caller = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ok = connection.caller >= 0 &&
         connect(connection.caller, reinterpret_cast<sockaddr*>(&address), length) == 0;
  }
  if (ok) connection.door = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  if (listener >= 0) close(listener);
  return ok && connection.door >= 0;
}

// The caller's program: reads everything as it comes and counts it.
class Reader {
 public:
  explicit Reader(int fd) : fd_(fd), thread_([this] { Run(); }) {}
  ~Reader() {
    shutdown(fd_, SHUT_RDWR);
    thread_.join();
  }
  size_t Count() const { return count_.load(); }
  void WaitFor(size_t total) const {
    while (count_.load() < total) std::this_thread::yield();
  }

 private:
  void Run() {
    std::vector<char> buffer(256 * 1024);
    for (;;) {
      ssize_t got = read(fd_, buffer.data(), buffer.size());
      if (got <= 0) return;
      count_ += static_cast<size_t>(got);
    }
  }

  int fd_;
  std::atomic<size_t> count_{0};
  std::thread thread_;
};

// The bytes the caller receives for `bytes`, beyond the door's telnet offers.
size_t WireBytes(std::string_view bytes, platform::CallerCharset charset) {
  platform::CallerStream stream;
  stream.Configure(true, charset);
  std::string offers;
  stream.Outgoing({}, offers);
  std::string wire;
  stream.Outgoing(bytes, wire);
  return wire.size();
}

struct Figures {
  std::vector<double> rates;  // MB/s of file bytes, one a run
  double Median() const {
    std::vector<double> sorted = rates;
    std::sort(sorted.begin(), sorted.end());
    return sorted[sorted.size() / 2];
  }
};

void Report(const char* what, const Figures& figures, double rawMedian) {
  std::vector<double> sorted = figures.rates;
  std::sort(sorted.begin(), sorted.end());
  std::printf("  %-40s %7.1f %7.1f %7.1f MB/s", what, sorted.front(), figures.Median(),
              sorted.back());
  if (rawMedian > 0) std::printf("   %5.2f x raw", figures.Median() / rawMedian);
  std::printf("\n");
}

// `cat` into the socket: the file's bytes in writes of 128 KiB.
double RawWrites(int fd, Reader& reader, std::string_view bytes) {
  const size_t start = reader.Count();
  const Clock::time_point began = Clock::now();
  for (std::string_view rest = bytes; !rest.empty();) {
    ssize_t put = write(fd, rest.data(), std::min<size_t>(rest.size(), 128 * 1024));
    if (put > 0) rest.remove_prefix(static_cast<size_t>(put));
  }
  reader.WaitFor(start + bytes.size());
  return SecondsSince(began);
}

double Send(bench::DoorCall& call, Reader& reader, const std::filesystem::path& file,
            int16_t displayOn, size_t wireBytes) {
  call.session().record.displayOn = displayOn;
  const size_t start = reader.Count();
  const Clock::time_point began = Clock::now();
  std::string name = file.string();
  lintel::SendScreenFile(call.session(), name, 0, 1);
  reader.WaitFor(start + wireBytes);
  return SecondsSince(began);
}

// One file for a caller of `charset` on a connection of its own.
bool Measure(const std::filesystem::path& file, platform::CallerCharset charset) {
  Connection connection;
  if (!Connect(connection)) {
    std::perror("loopback connection");
    return false;
  }
  const std::string bytes = ReadFile(file);
  const size_t wireBytes = WireBytes(bytes, charset);
  const bool utf8 = charset == platform::CallerCharset::Utf8;
  Reader reader(connection.caller);
  bench::DoorCall call({{"LINTEL_COM1", "fd:" + std::to_string(connection.door)},
                        {"LINTEL_TELNET", "1"},
                        {"LINTEL_CALLER_CHARSET", utf8 ? "utf-8" : "cp437"},
                        {"LINTEL_CONSOLE", "none"}});
  Figures raw, kept, off;
  const double megabytes = static_cast<double>(bytes.size()) / 1e6;
  for (int run = 0; run < kRuns; ++run) {
    raw.rates.push_back(megabytes / RawWrites(connection.door, reader, bytes));
    kept.rates.push_back(megabytes / Send(call, reader, file, -1, wireBytes));
    off.rates.push_back(megabytes / Send(call, reader, file, 0, wireBytes));
  }
  std::printf(" %s caller (%zu wire bytes a send)%*s min  median     max\n",
              utf8 ? "UTF-8" : "CP437", wireBytes, 10, "");
  Report("raw write()s of the file", raw, 0);
  Report("SendScreenFile, screen kept (headless)", kept, raw.Median());
  Report("SendScreenFile, display flag off", off, raw.Median());
  return true;
}

}  // namespace

int main() {
  char directoryTemplate[] = "/tmp/bench-telnet-XXXXXX";
  if (mkdtemp(directoryTemplate) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::filesystem::path directory = directoryTemplate;
  // The ANSI menu over and over to 4 MiB (a cursor home every 2 KB), and colour art that
  // scrolls.
  WriteFile(directory / "BIG.ANS", bench::RepeatedMenu(LINTEL_SOURCE_DIR, kFileBytes));
  WriteFile(directory / "ART.ANS", bench::ScrollingColourArt(kFileBytes));

  int status = 0;
  try {
    for (const char* name : {"BIG.ANS", "ART.ANS"}) {
      std::printf(
          "%s over telnet: %ju bytes\n",
          name[0] == 'B' ? "4 MiB ANSI screen (the menu, H)" : "4 MiB colour art that scrolls",
          static_cast<uintmax_t>(std::filesystem::file_size(directory / name)));
      for (platform::CallerCharset charset :
           {platform::CallerCharset::Cp437, platform::CallerCharset::Utf8}) {
        if (!Measure(directory / name, charset)) status = 1;
      }
    }
  } catch (const platform::ProgramExit& exit) {
    std::fprintf(stderr, "the session ended (exit code %d)\n", exit.exitCode);
    status = 1;
  } catch (const platform::RunTimeError& error) {
    std::fprintf(stderr, "run-time error %d\n", error.code);
    status = 1;
  }
  std::filesystem::remove_all(directory);
  return status;
}
