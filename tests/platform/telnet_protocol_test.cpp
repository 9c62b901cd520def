/*
 * Drives the telnet protocol with plain strings, no socket involved. Wire bytes go in through
 * Receive, which yields the user's data and leaves any answers waiting; Send then puts those
 * answers ahead of the data it is given. A new protocol already has its opening offers waiting, so
 * tests that compare answers exactly take the offers off first. Option states, the window size,
 * the terminal type and half-received commands stay in the object between calls, so the order of
 * calls on one object matters.
 */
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

// The braces build the string byte by byte, so option 0 (BINARY) is kept where a C string would
// end.
std::string Cmd(char command, char option) {
  return {kIac, command, option};
}
// The content goes in as it is: a caller who wants a 255 inside must double it, or it reads as the
// start of a command.
std::string Sb(char option, const std::string& content) {
  return std::string{kIac, kSb, option} + content + std::string{kIac, kSe};
}

constexpr char kCompress = 85;
constexpr char kCompress2 = 86;
// The tests compare these 15 bytes exactly, so the order of the five offers counts too. SGA
// appears twice because each direction is negotiated separately: WILL for the door's side, DO for
// the client's.
const std::string kOffers =
    Cmd(kWill, kEcho) + Cmd(kWill, kSga) + Cmd(kDo, kSga) + Cmd(kDo, kNaws) + Cmd(kDo, kTtype);
// The 1 after the option asks the client to send its type; a client's report carries a 0 in that
// place.
const std::string kTtypeSend = std::string{kIac, kSb, kTtype, 1, kIac, kSe};

struct Outcome {
  std::string data;
  std::string replies;
};

// Sending no data brings out just the waiting answers, so `replies` holds exactly what the
// protocol itself had to say.
Outcome Exchange(TelnetProtocol& telnet, const std::string& wire) {
  Outcome outcome;
  telnet.Receive(wire, outcome.data);
  telnet.Send({}, outcome.replies);
  return outcome;
}

// A protocol whose offers went out already, as on a line the door has opened.
struct OfferedTelnet {
  OfferedTelnet() {
    std::string offers;
    telnet.Send({}, offers);
    // EXPECT and not ASSERT, because a fatal assertion returns from its function and cannot be
    // used in a constructor.
    EXPECT_EQ(offers, kOffers);
  }
  TelnetProtocol telnet;
};

TEST(TelnetProtocolTest, OffersCharacterModeOnceAtTheStart) {
  TelnetProtocol telnet;
  // The offers wait before a single byte has been received, so the door need not hear from the
  // client first.
  EXPECT_TRUE(telnet.HasReplies());
  std::string wire;
  telnet.Send("menu", wire);
  EXPECT_EQ(wire, kOffers + "menu");
  wire.clear();
  telnet.Send("more", wire);
  EXPECT_EQ(wire, "more");
}

TEST(TelnetProtocolTest, AnswersByTheOptionRulesAfterItsOffers) {
  // `doorSide` picks whose half of the option `active` is about: true for what the door does (its
  // WILL, the client's DO), false for what the client does.
  struct Case {
    const char* what;
    std::string from;
    std::string answer;
    char option;
    bool doorSide;
    bool active;
  };
  // An answer goes out only when a request changes something the door has not already stated. DO
  // ECHO meets the WILL ECHO of the offers and is itself the reply, so nothing is sent; BINARY was
  // not offered, so DO BINARY needs a WILL. After DONT ECHO the offer is settled, and a later DO
  // counts as a new request that gets a fresh WILL. In the last case ECHO stays inactive: an offer
  // without an answer is not yet an agreement.
  const std::vector<Case> cases = {
      {"DO ECHO agrees to the offer", Cmd(kDo, kEcho), "", kEcho, true, true},
      {"DONT ECHO refuses it", Cmd(kDont, kEcho), "", kEcho, true, false},
      {"DO SGA", Cmd(kDo, kSga), "", kSga, true, true},
      {"the client's WILL SGA", Cmd(kWill, kSga), "", kSga, false, true},
      {"WILL NAWS", Cmd(kWill, kNaws), "", kNaws, false, true},
      {"WONT NAWS", Cmd(kWont, kNaws), "", kNaws, false, false},
      {"WILL TTYPE asks for the type", Cmd(kWill, kTtype), kTtypeSend, kTtype, false, true},
      {"DO BINARY", Cmd(kDo, kBinary), Cmd(kWill, kBinary), kBinary, true, true},
      {"WILL BINARY", Cmd(kWill, kBinary), Cmd(kDo, kBinary), kBinary, false, true},
      {"WILL ECHO (the client echoing)", Cmd(kWill, kEcho), Cmd(kDont, kEcho), kEcho, false, false},
      {"DO NAWS", Cmd(kDo, kNaws), Cmd(kWont, kNaws), kNaws, true, false},
      {"DO LINEMODE", Cmd(kDo, 34), Cmd(kWont, 34), 34, true, false},
      {"WILL LINEMODE", Cmd(kWill, 34), Cmd(kDont, 34), 34, false, false},
      {"WILL COMPRESS2", Cmd(kWill, kCompress2), Cmd(kDont, kCompress2), kCompress2, false, false},
      {"DO COMPRESS2", Cmd(kDo, kCompress2), Cmd(kWont, kCompress2), kCompress2, true, false},
      {"WILL COMPRESS", Cmd(kWill, kCompress), Cmd(kDont, kCompress), kCompress, false, false},
      {"DO ECHO twice: no answer", Cmd(kDo, kEcho) + Cmd(kDo, kEcho), "", kEcho, true, true},
      {"DO then DONT ECHO", Cmd(kDo, kEcho) + Cmd(kDont, kEcho), Cmd(kWont, kEcho), kEcho, true,
       false},
      {"DONT ECHO, then DO: agreed anew", Cmd(kDont, kEcho) + Cmd(kDo, kEcho), Cmd(kWill, kEcho),
       kEcho, true, true},
      {"NOP, AYT, GA", std::string{kIac, '\xf1', kIac, '\xf6', kIac, '\xf9'}, "", kEcho, true,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case has its own protocol, so no option state carries over from the case before.
    OfferedTelnet offered;
    Outcome outcome = Exchange(offered.telnet, c.from);
    EXPECT_EQ(outcome.data, "");
    EXPECT_EQ(outcome.replies, c.answer);
    EXPECT_EQ(offered.telnet.IsActive(static_cast<uint8_t>(c.option), c.doorSide), c.active);
  }
}

TEST(TelnetProtocolTest, AClientTheBbsNegotiatedBeforeAsksNothingTwice) {
  // The client's own requests arrive before the door's offers were answered: each is the
  // answer to the offer, and nothing goes out a second time.
  OfferedTelnet offered;
  Outcome outcome = Exchange(offered.telnet, Cmd(kDo, kEcho) + Cmd(kDo, kSga) + Cmd(kWill, kSga) +
                                                 Cmd(kWill, kNaws) + Cmd(kWill, kTtype));
  // Four of the five agreements need no reply. WILL TTYPE alone leads to something new, the
  // request for the type itself.
  EXPECT_EQ(outcome.replies, kTtypeSend);
  // And the same again, from a client that answers every offer whatever its state.
  outcome = Exchange(offered.telnet, Cmd(kDo, kEcho) + Cmd(kDo, kSga) + Cmd(kWill, kSga) +
                                         Cmd(kWill, kNaws) + Cmd(kWill, kTtype));
  // All five options are active by now, so repeating them changes nothing, and the type is not
  // asked for again.
  EXPECT_EQ(outcome.replies, "");
}

// Answers every negotiation with its opposite, as a hostile peer might.
std::string Opposites(std::string_view wire) {
  std::string answer;
  // Writing the bound as i + 2 keeps it right for strings shorter than three bytes, where size() -
  // 2 would wrap round. After a negotiation the index moves three bytes in all, past command and
  // option. A type request matches none of the four commands and gets no answer.
  for (size_t i = 0; i + 2 < wire.size(); ++i) {
    if (wire[i] != kIac) continue;
    const char command = wire[i + 1];
    const char option = wire[i + 2];
    if (command == kWill) answer += Cmd(kDont, option);
    if (command == kWont) answer += Cmd(kDo, option);
    if (command == kDo) answer += Cmd(kWont, option);
    if (command == kDont) answer += Cmd(kWill, option);
    if (command == kWill || command == kWont || command == kDo || command == kDont) i += 2;
  }
  return answer;
}

TEST(TelnetProtocolTest, APeerAnsweringEveryAnswerWithItsOppositeEndsTheExchange) {
  struct Case {
    const char* what;
    std::string first;
  };
  const Case cases[] = {
      {"the door's offers alone", ""},
      {"the peer asks for what the door agrees to",
       Cmd(kDo, kBinary) + Cmd(kWill, kBinary) + Cmd(kDo, kEcho) + Cmd(kWill, kNaws)},
      {"the peer asks for what the door refuses", Cmd(kDo, kNaws) + Cmd(kWill, kCompress2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TelnetProtocol telnet;
    std::string door;
    telnet.Send({}, door);
    // The peer's first turn holds its own requests and then the opposites of the offers, for
    // example DONT ECHO for WILL ECHO.
    std::string peer = c.first + Opposites(door);
    size_t sent = door.size();
    int rounds = 0;
    // The exchange is over when the door says nothing that calls for an answer. The limit turns an
    // endless one into a failed test instead of a hang.
    while (!peer.empty() && rounds < 1000) {
      door = Exchange(telnet, peer).replies;
      sent += door.size();
      peer = Opposites(door);
      ++rounds;
    }
    EXPECT_LT(rounds, 1000) << "the exchange never ended";
    EXPECT_LT(sent, 6000u);
  }
}

TEST(TelnetProtocolTest, AnOptionStormGetsBoundedAnswers) {
  TelnetProtocol telnet;
  std::string storm;
  for (int i = 0; i < 20000; ++i) {
    // Options 0 to 6 take turns. Since 7 is odd, each one meets both kinds of request: option 0
    // gets DONT and WONT at i = 0, then DO and WILL at i = 7.
    storm += Cmd(i % 2 ? kDo : kDont, static_cast<char>(i % 7));
    storm += Cmd(i % 2 ? kWill : kWont, static_cast<char>(i % 7));
  }
  Outcome outcome = Exchange(telnet, storm + "Q");
  EXPECT_EQ(outcome.data, "Q");
  // The bound does not depend on the 120000 bytes received: three bytes for each answer within the
  // budget of seven options, the 15 bytes of offers, and room for seven type requests of six
  // bytes. The Q shows that data still gets through after the storm.
  EXPECT_LE(outcome.replies.size(), static_cast<size_t>(7 * TelnetProtocol::kNegotiationBudget * 3 +
                                                        kOffers.size() + kTtypeSend.size() * 7));
}

TEST(TelnetProtocolTest, DataComesOutWithoutCommandsAndWithNvtLineEnds) {
  // Strings with a NUL in them are given a length or built from braces, and a literal is split
  // after \xff where the next letter would count as another hex digit.
  struct Case {
    const char* what;
    std::string wire;
    std::string data;
  };
  // A NUL or LF is dropped only straight after a CR; alone it is data. The window report uses
  // width 65, the code of A, so a leak would look like a typed key. The 3000 bytes of 255 are 1500
  // doubled pairs, which leaves the closing IAC SE intact. In the nested case option 86 comes out
  // as the letter V, twice; in the interleaved one the second option, 24, comes out as \x18.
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
       Sb(kCompress2, "") + "plain" + Sb(kCompress, "x") + "text", "plaintext"},
      {"a command ends a sub-negotiation", Sb(kNaws, "ab").substr(0, 5) + Cmd(kDo, kEcho) + "C",
       "C"},
      // IAC SB inside a sub-negotiation ends it and starts none: what follows is data up to
      // the next IAC, and the compression start inside is never one.
      {"a nested sub-negotiation",
       std::string{kIac, kSb, kTtype, kIac, kSb, kCompress2, kIac, kSe, kCompress2, kIac, kSe} +
           "x\x9c",
       "VVx\x9c"},
      {"interleaved sub-negotiations",
       std::string{kIac, kSb, kNaws, 0, kIac, kSb, kTtype, 0, 'x', kIac, kSe, 'k'},
       std::string("\x18\0xk", 4)},
      {"a stray SE and a sub-negotiation without option", std::string{kIac, kSe, 'a', kIac, kSb},
       "a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TelnetProtocol whole;
    EXPECT_EQ(Exchange(whole, c.wire).data, c.data);
    EXPECT_FALSE(whole.CompressionStarted());
    // Byte by byte, as a slow line delivers it.
    TelnetProtocol split;
    std::string data;
    // One call for each byte puts a call boundary at every place in the wire, so a CR and its LF,
    // or an IAC and its command, must be joined through state kept in the protocol.
    for (char byte : c.wire) data += Exchange(split, std::string(1, byte)).data;
    EXPECT_EQ(data, c.data);
    EXPECT_FALSE(split.CompressionStarted());
  }
}

TEST(TelnetProtocolTest, KeepsTheWindowSizeAndTerminalType) {
  TelnetProtocol telnet;
  // Columns and rows take two bytes each, high byte first.
  Exchange(telnet, Cmd(kWill, kNaws) + Sb(kNaws, std::string{0, 80, 0, 24}));
  EXPECT_EQ(telnet.WindowColumns(), 80);
  EXPECT_EQ(telnet.WindowRows(), 24);
  // A 255 in the report is doubled on the wire.
  Exchange(telnet, Sb(kNaws, std::string{1, kIac, kIac, 0, 50}));
  // The doubled 255 counts once, so the columns are 1 * 256 + 255 = 511; undoing the pair also
  // brings the report back to four bytes.
  EXPECT_EQ(telnet.WindowColumns(), 511);
  EXPECT_EQ(telnet.WindowRows(), 50);
  // A report of the wrong length changes nothing.
  Exchange(telnet, Sb(kNaws, std::string{0, 1}));
  EXPECT_EQ(telnet.WindowColumns(), 511);

  Exchange(telnet, Cmd(kWill, kTtype) + Sb(kTtype, std::string("\0XTERM-256COLOR", 15)));
  EXPECT_EQ(telnet.TerminalType(), "XTERM-256COLOR");
  // Only printable text of a sane length is kept.
  Exchange(telnet, Sb(kTtype, std::string("\0a\x1b[2Jb", 7) + std::string(100, 'z')));
  // The leading 0 and the escape byte are gone, and the rest is cut short: five characters and 34
  // of the hundred z make 39.
  EXPECT_EQ(telnet.TerminalType(), "a[2Jb" + std::string(34, 'z'));
}

TEST(TelnetProtocolTest, AnUnendedSubNegotiationSwallowsWhatFollowsUntilItsEnd) {
  TelnetProtocol telnet;
  std::string data;
  telnet.Receive(std::string{kIac, kSb, kNaws}, data);
  // These 409600 bytes belong to the open sub-negotiation, so none of them may come out as data.
  for (int i = 0; i < 100; ++i) telnet.Receive(std::string(4096, 'A'), data);
  EXPECT_EQ(data, "");
  telnet.Receive(std::string{kIac, kSe} + "Q", data);
  EXPECT_EQ(data, "Q");
  EXPECT_EQ(telnet.WindowColumns(), 0) << "the dropped report is not taken";
}

TEST(TelnetProtocolTest, SendDoublesEvery255AfterTheWaitingAnswers) {
  OfferedTelnet offered;
  TelnetProtocol& telnet = offered.telnet;
  std::string ignored;
  telnet.Receive(Cmd(kDo, kBinary), ignored);
  EXPECT_TRUE(telnet.HasReplies());
  std::string wire;
  telnet.Send(std::string{'a', kIac, 'b', '\r', '\n'}, wire);
  // The answer's own 255 stays single because it starts a command; only the one in the data is
  // doubled. CR LF goes out unchanged.
  const std::string expected = Cmd(kWill, kBinary) + std::string{'a', kIac, kIac, 'b', '\r', '\n'};
  EXPECT_EQ(wire, expected);
  EXPECT_FALSE(telnet.HasReplies());
}

TEST(TelnetProtocolTest, Every255IsDoubledWhereverItStands) {
  const std::string iac(1, static_cast<char>(kIac));
  struct Case {
    const char* what;
    std::string data;
    std::string wire;
  };
  // 254 and 253 are command bytes only after a 255, so in data they need no doubling. In a run
  // each 255 is doubled by itself: three become six.
  const std::vector<Case> cases = {
      {"nothing", "", ""},
      {"no 255", "menu\r\n", "menu\r\n"},
      {"255 alone", iac, iac + iac},
      {"255 first and last", iac + "x" + iac, iac + iac + "x" + iac + iac},
      {"255 three times running", iac + iac + iac, std::string(6, static_cast<char>(kIac))},
      {"254 and 253 stay", "\xfe\xfd", "\xfe\xfd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OfferedTelnet offered;
    // Starting from a filled string shows that Send appends and leaves what the caller already had
    // there.
    std::string wire = "kept";
    offered.telnet.Send(c.data, wire);
    EXPECT_EQ(wire, "kept" + c.wire);
  }
}

}  // namespace
}  // namespace platform
