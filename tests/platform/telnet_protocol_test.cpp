#include "platform/line/telnet_protocol.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform {
namespace {

constexpr char kIac = '\xff';
constexpr char kSb = '\xfa';
constexpr char kSe = '\xf0';
constexpr char kWill = '\xfb';
constexpr char kWont = '\xfc';
constexpr char kDo = '\xfd';
constexpr char kDont = '\xfe';
constexpr char kEcho = 1;
constexpr char kSga = 3;
constexpr char kBinary = 0;
constexpr char kTtype = 24;
constexpr char kNaws = 31;

std::string Cmd(char command, char option) {
  return {kIac, command, option};
}
std::string Sb(char option, const std::string& content) {
  return std::string{kIac, kSb, option} + content + std::string{kIac, kSe};
}

struct Outcome {
  std::string data;
  std::string replies;
};

Outcome Exchange(TelnetProtocol& telnet, const std::string& wire) {
  Outcome outcome;
  telnet.Receive(wire, outcome.data);
  telnet.Send({}, outcome.replies);
  return outcome;
}

TEST(TelnetProtocolTest, AgreesToWhatADoorNeedsAndRefusesTheRest) {
  struct Case {
    const char* what;
    std::string from;
    std::string answer;
  };
  const std::vector<Case> cases = {
      {"DO ECHO", Cmd(kDo, kEcho), Cmd(kWill, kEcho)},
      {"DO SGA", Cmd(kDo, kSga), Cmd(kWill, kSga)},
      {"DO BINARY", Cmd(kDo, kBinary), Cmd(kWill, kBinary)},
      {"WILL BINARY", Cmd(kWill, kBinary), Cmd(kDo, kBinary)},
      {"WILL NAWS", Cmd(kWill, kNaws), Cmd(kDo, kNaws)},
      {"WILL TTYPE asks for the type", Cmd(kWill, kTtype),
       Cmd(kDo, kTtype) + std::string{kIac, kSb, kTtype, 1, kIac, kSe}},
      {"WILL ECHO (the client echoing)", Cmd(kWill, kEcho), Cmd(kDont, kEcho)},
      {"WILL SGA", Cmd(kWill, kSga), Cmd(kDont, kSga)},
      {"DO NAWS", Cmd(kDo, kNaws), Cmd(kWont, kNaws)},
      {"DO LINEMODE", Cmd(kDo, 34), Cmd(kWont, 34)},
      {"WILL LINEMODE", Cmd(kWill, 34), Cmd(kDont, 34)},
      {"DONT ECHO, never agreed", Cmd(kDont, kEcho), ""},
      {"WONT NAWS, never agreed", Cmd(kWont, kNaws), ""},
      {"DO ECHO twice: one answer", Cmd(kDo, kEcho) + Cmd(kDo, kEcho), Cmd(kWill, kEcho)},
      {"DO then DONT ECHO", Cmd(kDo, kEcho) + Cmd(kDont, kEcho),
       Cmd(kWill, kEcho) + Cmd(kWont, kEcho)},
      {"NOP, AYT, GA", std::string{kIac, '\xf1', kIac, '\xf6', kIac, '\xf9'}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TelnetProtocol telnet;
    Outcome outcome = Exchange(telnet, c.from);
    EXPECT_EQ(outcome.data, "");
    EXPECT_EQ(outcome.replies, c.answer);
  }
}

TEST(TelnetProtocolTest, DataComesOutWithoutCommandsAndWithNvtLineEnds) {
  struct Case {
    const char* what;
    std::string wire;
    std::string data;
  };
  const std::vector<Case> cases = {
      {"IAC IAC is 255", std::string{'A', kIac, kIac, 'B'},
       "A\xff"
       "B"},
      {"CR NUL", std::string("Q\r\0", 3), "Q\r"},
      {"CR LF", "Q\r\n", "Q\r"},
      {"LF alone", "\n", "\n"},
      {"CR CR LF", "\r\r\n", "\r\r"},
      {"NUL alone", std::string("\0", 1), std::string("\0", 1)},
      {"a window report before Enter is no key",
       Sb(kNaws, std::string{0, 65, 0, 24}) + std::string("\r\0", 2), "\r"},
      {"a terminal type in the middle", "V" + Sb(kTtype, std::string("\0xterm", 6)) + "\r", "V\r"},
      {"negotiations between keys", "A" + Cmd(kDo, kEcho) + Cmd(kWill, kNaws) + "B", "AB"},
      {"an over-long sub-negotiation", "A" + Sb(77, std::string(10000, 'x')) + "B", "AB"},
      {"IAC IAC in an over-long one",
       "A" + Sb(77, std::string(5000, 'x') + std::string(3000, kIac)) + "B", "AB"},
      {"a compression start never agreed changes nothing",
       Sb(86, "") + "plain" + Sb(85, "x") + "text", "plaintext"},
      {"a command ends a sub-negotiation", Sb(kNaws, "ab").substr(0, 5) + Cmd(kDo, kEcho) + "C",
       "C"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TelnetProtocol whole;
    EXPECT_EQ(Exchange(whole, c.wire).data, c.data);
    // Byte by byte, as a slow line delivers it.
    TelnetProtocol split;
    std::string data;
    for (char byte : c.wire) data += Exchange(split, std::string(1, byte)).data;
    EXPECT_EQ(data, c.data);
  }
}

TEST(TelnetProtocolTest, KeepsTheWindowSizeAndTerminalType) {
  TelnetProtocol telnet;
  Exchange(telnet, Cmd(kWill, kNaws) + Sb(kNaws, std::string{0, 80, 0, 24}));
  EXPECT_EQ(telnet.WindowColumns(), 80);
  EXPECT_EQ(telnet.WindowRows(), 24);
  // A 255 in the report is doubled on the wire.
  Exchange(telnet, Sb(kNaws, std::string{1, kIac, kIac, 0, 50}));
  EXPECT_EQ(telnet.WindowColumns(), 511);
  EXPECT_EQ(telnet.WindowRows(), 50);
  // A report of the wrong length changes nothing.
  Exchange(telnet, Sb(kNaws, std::string{0, 1}));
  EXPECT_EQ(telnet.WindowColumns(), 511);

  Exchange(telnet, Cmd(kWill, kTtype) + Sb(kTtype, std::string("\0XTERM-256COLOR", 15)));
  EXPECT_EQ(telnet.TerminalType(), "XTERM-256COLOR");
  // Only printable text of a sane length is kept.
  Exchange(telnet, Sb(kTtype, std::string("\0a\x1b[2Jb", 7) + std::string(100, 'z')));
  EXPECT_EQ(telnet.TerminalType(), "a[2Jb" + std::string(34, 'z'));
}

TEST(TelnetProtocolTest, AnUnendedSubNegotiationSwallowsWhatFollowsUntilItsEnd) {
  TelnetProtocol telnet;
  std::string data;
  telnet.Receive(std::string{kIac, kSb, kNaws}, data);
  for (int i = 0; i < 100; ++i) telnet.Receive(std::string(4096, 'A'), data);
  EXPECT_EQ(data, "");
  telnet.Receive(std::string{kIac, kSe} + "Q", data);
  EXPECT_EQ(data, "Q");
  EXPECT_EQ(telnet.WindowColumns(), 0) << "the dropped report is not taken";
}

TEST(TelnetProtocolTest, SendDoublesEvery255AfterTheWaitingAnswers) {
  TelnetProtocol telnet;
  std::string ignored;
  telnet.Receive(Cmd(kDo, kEcho), ignored);
  EXPECT_TRUE(telnet.HasReplies());
  std::string wire;
  telnet.Send(std::string{'a', kIac, 'b', '\r', '\n'}, wire);
  const std::string expected = Cmd(kWill, kEcho) + std::string{'a', kIac, kIac, 'b', '\r', '\n'};
  EXPECT_EQ(wire, expected);
  EXPECT_FALSE(telnet.HasReplies());
}

}  // namespace
}  // namespace platform
