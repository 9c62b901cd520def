// The caller's line on sockets: telnet streams, connect-back tcp: lines, UTF-8 callers.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <map>
#include <string>

#include "platform/environment.h"
#include "platform/line/fd_serial_line.h"
#include "platform/line/tcp_connect.h"
#include "platform/locations.h"
#include "platform/run_time_error.h"
#include "tests/platform/system_line_waits.h"
#include "tests/support/loopback_listener.h"

namespace platform {
namespace {

// Upper bound for waits that should succeed. The helpers return as soon as the bytes or the
// carrier loss arrive, so a passing test spends little of it.
constexpr int kGenerousMs = 10'000;

// The client's end of a socket pair; the other end is the door's.
struct SocketPair {
  SocketPair() { EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0); }
  // The tests declare the pair before the line, so the line is destroyed first and its descriptor
  // is still open while it cleans up.
  ~SocketPair() {
    for (int fd : fds) {
      if (fd >= 0) close(fd);
    }
  }
  int door() const { return fds[0]; }
  int client() const { return fds[1]; }
  void CloseClient() {
    close(fds[1]);
    // The -1 keeps the destructor from closing the same number again, which could by then belong
    // to another descriptor.
    fds[1] = -1;
  }
  int fds[2] = {-1, -1};
};

// A single send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a closed peer
// into an error return instead of a SIGPIPE that would end the test process. The ASSERT leaves
// only this helper; the calling test goes on.
void SendAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t count = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (count < 0 && errno == EINTR) continue;
    ASSERT_GT(count, 0);
    bytes.remove_prefix(static_cast<size_t>(count));
  }
}

// What reaches `fd` until `size` bytes came or nothing more comes for a while.
std::string ReceiveAtLeast(int fd, size_t size, int quietMs = kGenerousMs) {
  std::string received;
  char chunk[4096];
  // The wait starts afresh for each chunk, so it limits silence and not the total time. The result
  // may be longer than `size`, since a chunk is kept whole; an exact comparison then also catches
  // surplus bytes that came along.
  while (received.size() < size) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, quietMs) <= 0) break;
    ssize_t count = recv(fd, chunk, sizeof chunk, 0);
    if (count <= 0) break;
    received.append(chunk, static_cast<size_t>(count));
  }
  return received;
}

// The keys the door reads: `size` of them, sleeping on the line between arrivals.
std::string Keys(FdSerialLine& line, size_t size) {
  std::string keys;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kGenerousMs);
  while (keys.size() < size && std::chrono::steady_clock::now() < deadline) {
    while (keys.size() < size && line.CommCharReady() != 0) {
      keys.push_back(static_cast<char>(line.CommReadChar()));
    }
    // A negative descriptor means there is nothing to sleep on. The sleep is cut into 100 ms
    // pieces so that the deadline and the carrier are looked at again even when no byte arrives.
    if (keys.size() < size && line.PollDescriptor() >= 0) {
      pollfd p{line.PollDescriptor(), POLLIN, 0};
      poll(&p, 1, 100);
    }
    // Without this check, a test that asks for more keys than the peer sent before closing would
    // run to the full deadline.
    if (line.CommCarrierLost() != 0) break;
  }
  return keys;
}

// What the door offers as a telnet line is first opened: WILL ECHO, WILL SGA, DO SGA, DO NAWS,
// DO TTYPE.
constexpr std::string_view kOffers = "\xff\xfb\x01\xff\xfb\x03\xff\xfd\x03\xff\xfd\x1f\xff\xfd\x18";

void Open(FdSerialLine& line, int16_t fossilMode = 1) {
  int16_t status = 0;
  // Port 1 is the one LINTEL_COM1 describes. The status is dropped, so callers judge the result by
  // IsOpen or by the bytes that pass.
  line.CommOpen(1, status, 0, 0, 0, 3, fossilMode);
}

TEST(SocketLineTest, ATelnetLineAnswersNegotiationAndPassesOnlyData) {
  SocketPair pair;
  MapEnvironment environment(
      {{"LINTEL_COM1", "fd:" + std::to_string(pair.door())}, {"LINTEL_TELNET", "1"}});
  SystemLineWaits waits;
  FdSerialLine line(environment, waits.clock, waits.waiter);
  Open(line);
  ASSERT_TRUE(line.IsOpen());
  // Taking the offers off the socket here means that the read at the end of the test sees only
  // what the door sent afterwards; a repeated offer would show up in front of the "x".
  EXPECT_EQ(ReceiveAtLeast(pair.client(), kOffers.size()), kOffers);
  // DO ECHO, A, IAC IAC, CR NUL, the window report (65 x 24: an "A" in it), B.
  static constexpr char kWire[] =
      "\xff\xfd\x01"
      "A\xff\xff\r\0"
      "\xff\xfa\x1f\x00\x41\x00\x18\xff\xf0"
      "B";
  // The wire data holds zero bytes, so its length comes from the array, less the terminator. The
  // literal is split before "B" because a hex escape would otherwise swallow that letter as
  // another digit.
  SendAll(pair.client(), std::string(kWire, sizeof kWire - 1));
  // IAC IAC gives one 0xFF and CR NUL gives a bare CR. Were the window report to leak, its 0x41
  // would appear as a second "A" and push "B" out of the four keys.
  EXPECT_EQ(Keys(line, 4), "A\xff\rB");
  // DO ECHO agreed to the door's own offer: no second WILL ECHO. A reopen offers nothing anew.
  line.CommClose();
  Open(line);
  ASSERT_NE(line.Telnet(), nullptr);
  // The report carries 0x0041 = 65 columns and 0x0018 = 24 rows. It arrived before the close, so
  // this also shows that the telnet state outlives a reopen.
  EXPECT_EQ(line.Telnet()->WindowColumns(), 65);
  EXPECT_EQ(line.Telnet()->WindowRows(), 24);
  line.CommSendString("x\xffy");
  EXPECT_EQ(ReceiveAtLeast(pair.client(), 4), "x\xff\xffy");
}

// LINTEL_TELNET decides whenever it is set, in either direction. When it is unset the drop file's
// flag decides, and a bare fd: line is plain.
TEST(SocketLineTest, TheTelnetSettingAndTheDropFileChooseTheProtocol) {
  struct Case {
    const char* what;
    bool fromDropFile;
    bool dropFileTelnet;
    const char* telnetSetting;  // nullptr: unset
    bool telnet;
  };
  const Case cases[] = {
      {"fd: alone", false, false, nullptr, false},
      {"fd: with LINTEL_TELNET=1", false, false, "1", true},
      {"DOOR32.SYS telnet", true, true, nullptr, true},
      {"DOOR32.SYS telnet, LINTEL_TELNET=0", true, true, "0", false},
      {"DOOR32.SYS serial", true, false, nullptr, false},
      {"DOOR32.SYS serial, LINTEL_TELNET=1", true, false, "1", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SocketPair pair;
    MapEnvironment environment;
    if (!c.fromDropFile) environment.Set("LINTEL_COM1", "fd:" + std::to_string(pair.door()));
    if (c.telnetSetting != nullptr) environment.Set("LINTEL_TELNET", c.telnetSetting);
    SystemLineWaits waits;
    FdSerialLine line(environment, waits.clock, waits.waiter);
    if (c.fromDropFile) line.SetDropFileLine({pair.door(), c.dropFileTelnet});
    Open(line);
    ASSERT_TRUE(line.IsOpen());
    EXPECT_EQ(line.Telnet() != nullptr, c.telnet);
    line.CommSendString("\xff");
    // A 0xFF byte tells the protocols apart: telnet must double it, after its 15 bytes of offers,
    // while a plain line passes it as one byte.
    const std::string expected = c.telnet ? std::string(kOffers) + "\xff\xff" : "\xff";
    EXPECT_EQ(ReceiveAtLeast(pair.client(), expected.size()), expected);
  }
}

TEST(SocketLineTest, LintelCom1WinsOverTheDropFilesLine) {
  SocketPair named;
  SocketPair setting;
  MapEnvironment environment({{"LINTEL_COM1", "fd:" + std::to_string(setting.door())}});
  SystemLineWaits waits;
  FdSerialLine line(environment, waits.clock, waits.waiter);
  // The drop file asks for telnet, yet "hello" must arrive with no offers before it: the setting
  // replaces the drop file's protocol along with its descriptor.
  line.SetDropFileLine({named.door(), true});
  Open(line);
  line.CommSendString("hello");
  EXPECT_EQ(ReceiveAtLeast(setting.client(), 5), "hello");
  // Nothing is expected here, so the wait runs out in full and is kept short.
  EXPECT_EQ(ReceiveAtLeast(named.client(), 1, 100), "");
}

TEST(SocketLineTest, AUtf8CallerGetsUtf8AndTypesCp437) {
  SocketPair pair;
  MapEnvironment environment({{"LINTEL_COM1", "fd:" + std::to_string(pair.door())},
                              {"LINTEL_TELNET", "1"},
                              {"LINTEL_CALLER_CHARSET", "utf-8"}});
  SystemLineWaits waits;
  FdSerialLine line(environment, waits.clock, waits.waiter);
  Open(line);
  line.CommSendString("\x1b[1m\xc9\xcd\xbb\r\n");
  // The 15 bytes are 4 for the escape sequence, 3 for each of the three box characters and 2 for
  // CR LF.
  EXPECT_EQ(ReceiveAtLeast(pair.client(), kOffers.size() + 15),
            std::string(kOffers) + "\x1b[1m╔═╗\r\n");
  // The two UTF-8 bytes of "ä" must come out as the single CP437 key 0x84.
  SendAll(pair.client(), "ä\r\n");
  EXPECT_EQ(Keys(line, 2), "\x84\r");
}

TEST(SocketLineTest, APeerThatClosesInsideACommandIsCarrierLossWithoutAKey) {
  for (std::string_view last : {"\xff", "\xff\xfd", "\xff\xfa\x1f\x00"}) {
    SocketPair pair;
    MapEnvironment environment(
        {{"LINTEL_COM1", "fd:" + std::to_string(pair.door())}, {"LINTEL_TELNET", "1"}});
    SystemLineWaits waits;
    FdSerialLine line(environment, waits.clock, waits.waiter);
    Open(line);
    SendAll(pair.client(), std::string("A") + std::string(last));
    pair.CloseClient();
    // Asking for two keys makes the helper read on past "A" until the carrier is lost, so a
    // fragment of the cut command passed on as a key would be seen.
    EXPECT_EQ(Keys(line, 2), "A");
    EXPECT_EQ(line.CommCarrierLost(), 1);
    EXPECT_TRUE(line.CarrierLossRaised());
  }
}

TEST(SocketLineTest, ATcpLineConnectsOnceAndKeepsTheConnectionAcrossAReopen) {
  testsupport::LoopbackListener bbs;
  MapEnvironment environment({{"LINTEL_COM1", "TCP:127.0.0.1:" + std::to_string(bbs.port())}});
  SystemLineWaits waits;
  FdSerialLine line(environment, waits.clock, waits.waiter);
  Open(line, 0);
  const int accepted = bbs.Accept(false, kGenerousMs);
  ASSERT_GE(accepted, 0);
  line.CommSendString("plain \xff bytes");
  // The 0xFF arrives undoubled, because a tcp: line without LINTEL_TELNET speaks no telnet.
  EXPECT_EQ(ReceiveAtLeast(accepted, 13), "plain \xff bytes");
  line.CommClose();
  Open(line, 0);
  EXPECT_FALSE(bbs.Waiting()) << "a second connection";
  // Keys sent over the first accepted socket still reach the reopened line, which proves that the
  // old connection is the one in use.
  SendAll(accepted, "Q\r");
  EXPECT_EQ(Keys(line, 2), "Q\r");
  close(accepted);
  EXPECT_EQ(Keys(line, 1), "");
  EXPECT_EQ(line.CommCarrierLost(), 1);
}

int NoDelay(int fd) {
  // If the query fails, the -1 matches neither state of the option.
  int value = -1;
  socklen_t size = sizeof value;
  EXPECT_EQ(getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &value, &size), 0);
  return value;
}

// The BBS's TCP socket sends without waiting for the caller's acknowledgements while the door
// has it, and is given back as it came.
TEST(SocketLineTest, ATcpSocketSendsAtOnceWhileTheDoorHasIt) {
  // Starting from 1 as well as 0 tells restoring the earlier value apart from simply clearing the
  // option.
  for (int before : {0, 1}) {
    testsupport::LoopbackListener bbs;
    const int caller = testsupport::ConnectToLoopback(bbs.port());
    const int socket = bbs.Accept(false, kGenerousMs);
    ASSERT_GE(socket, 0);
    setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &before, sizeof before);
    MapEnvironment environment({{"LINTEL_COM1", "fd:" + std::to_string(socket)}});
    SystemLineWaits waits;
    {
      // The inner scope ends the line's life before the option is read again. The line leaves the
      // descriptor open, so the test can query it and must close it itself.
      FdSerialLine line(environment, waits.clock, waits.waiter);
      Open(line);
      EXPECT_EQ(NoDelay(socket), 1) << "before: " << before;
    }
    EXPECT_EQ(NoDelay(socket), before);
    close(socket);
    close(caller);
  }
}

TEST(SocketLineTest, ATcpLineThatCannotConnectIsAnErrorInEveryMode) {
  // The listener is created only to learn a port number; once it is gone, a connection to that
  // port is refused.
  uint16_t closedPort = 0;
  {
    testsupport::LoopbackListener gone;
    closedPort = gone.port();
  }
  struct Case {
    std::string setting;
    int16_t code;
  };
  // A refused connection, a malformed address and a host name that does not resolve each have
  // their own code. 99999 counts as malformed because ports end at 65535, and names under .invalid
  // are reserved so as not to resolve.
  const Case cases[] = {
      {"tcp:127.0.0.1:" + std::to_string(closedPort), kDeviceUnavailable},
      {"tcp:127.0.0.1", kBadFileName},
      {"tcp:127.0.0.1:99999", kBadFileName},
      {"tcp::23", kBadFileName},
      {"tcp:no-such-host.invalid:23", kDeviceIoError},
  };
  for (const Case& c : cases) {
    for (int16_t fossilMode : {0, 1}) {
      SCOPED_TRACE(c.setting + (fossilMode ? " FOSSIL" : " direct"));
      MapEnvironment environment({{"LINTEL_COM1", c.setting}});
      SystemLineWaits waits;
      FdSerialLine line(environment, waits.clock, waits.waiter);
      int16_t status = 0;
      try {
        // The failure must come as an exception in both modes; a normal return, whatever the
        // status says, fails the test.
        line.CommOpen(1, status, 0, 0, 0, 3, fossilMode);
        ADD_FAILURE() << "opened";
      } catch (const RunTimeError& error) {
        EXPECT_EQ(error.code, c.code);
        EXPECT_EQ(error.location, platform::location::kTcpConnect);
      }
      EXPECT_FALSE(line.IsOpen());
    }
  }
}

TEST(TcpAddressTest, ReadsHostAndPort) {
  auto address = ParseTcpAddress("127.0.0.1:2300");
  ASSERT_TRUE(address);
  EXPECT_EQ(address->host, "127.0.0.1");
  EXPECT_EQ(address->port, 2300);
  // The brackets mark where an IPv6 host ends, so its own colons are not taken for the port
  // separator; they are not part of the parsed host.
  address = ParseTcpAddress("[::1]:23");
  ASSERT_TRUE(address);
  EXPECT_EQ(address->host, "::1");
  EXPECT_EQ(address->port, 23);
  // 0 and 65536 lie just outside the accepted port range, "2x" has a digit followed by rubbish,
  // and the last entry lacks the colon after the bracket.
  for (const char* bad :
       {"", "host", "host:", ":23", "host:0", "host:65536", "host:2x", "[::1]23"}) {
    EXPECT_FALSE(ParseTcpAddress(bad)) << bad;
  }
}

}  // namespace
}  // namespace platform
