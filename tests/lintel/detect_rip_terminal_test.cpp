/*
 * Plays a caller's terminal against DetectRipTerminal and checks what it concludes, which queries
 * it sends and how long it takes. Answers are scheduled on the scripted line before the probe
 * starts and reach it as the test clock advances through its waits. The RIP query, when enabled,
 * goes first, and the ANSI query is sent once or twice after it. The results are left in the
 * session record, where ansiDetected is -1 for a terminal that answered and stays 1 for one that
 * did not.
 */
#include "lintel/detect_rip_terminal.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/lintel/kit_test_fixture.h"

namespace lintel {
namespace {

const std::string kRipQuery = "\x1b[!";
// Asks for the cursor position; a whole report is ESC, [, row, semicolon, column and R, as in
// ESC[24;80R.
const std::string kAnsiQuery = "\x1b[6n";

class DetectRipTerminalTest : public kittest::KitTest {};

// The RIP query is answered within its 1-second wait, each ANSI query within its 2 seconds;
// a wait ends as soon as its answer is whole (RIP and six characters after it, a whole
// cursor-position report), else at its full length.
TEST_F(DetectRipTerminalTest, AnswersOfTheCallersTerminal) {
  struct Case {
    const char* name;
    int16_t ripCheckEnabled;
    std::vector<std::pair<int64_t, std::string>> answers;  // (ms after the start, bytes)
    int16_t ripDetected;
    int16_t ansiDetected;
    std::string terminalReply;
    std::string queries;
    int64_t minMs, maxMs;
  };
  // With no RIP answer the first ANSI query goes out after about 989 ms (18 ticks), the second
  // after about 2966 and the probe ends near 4943. An answer at 1300 therefore meets the first
  // ANSI query and one at 3500 the second. A whole RIP answer moves all this forward: "RIPSCRIP[1"
  // is complete at 300 ms, and two full ANSI waits then end near 4255. "terminal rip 1" has just
  // two characters after rip, so it counts as RIP but still takes the full second.
  const Case cases[] = {
      {"RIP answer, then ANSI",
       1,
       {{300, "RIPSCRIP015400"}, {1300, "\x1b[24;80R"}},
       1,
       -1,
       "RIPSCRIP015400",
       kRipQuery + kAnsiQuery,
       1300,
       1300},
      {"an answer holding rip in lower case",
       1,
       {{300, "terminal rip 1"}},
       1,
       1,
       "terminal rip 1",
       kRipQuery + kAnsiQuery + kAnsiQuery,
       4900,
       5000},
      {"ANSI answer to the first query",
       1,
       {{1300, "\x1b[24;80R"}},
       0,
       -1,
       "",
       kRipQuery + kAnsiQuery,
       1300,
       1300},
      {"ANSI answer to the second query",
       1,
       {{3500, "\x1b[24;80R"}},
       0,
       -1,
       "",
       kRipQuery + kAnsiQuery + kAnsiQuery,
       3500,
       3500},
      {"no answer", 1, {}, 0, 1, "", kRipQuery + kAnsiQuery + kAnsiQuery, 4900, 5000},
      {"an answer without [",
       1,
       {{1300, "24;80R"}},
       0,
       1,
       "",
       kRipQuery + kAnsiQuery + kAnsiQuery,
       4900,
       5000},
      {"a [ in the RIP answer is not an ANSI answer",
       1,
       {{300, "RIPSCRIP[1"}},
       1,
       1,
       "RIPSCRIP[1",
       kRipQuery + kAnsiQuery + kAnsiQuery,
       4200,
       4300},
      {"RIP check off", 0, {{300, "\x1b[24;80R"}}, 0, -1, "", kAnsiQuery, 300, 300},
      {"a RIP answer in two reads 500 ms apart",
       1,
       {{200, "RIPSC"}, {700, "RIP015400"}, {900, "\x1b[24;80R"}},
       1,
       -1,
       "RIPSCRIP015400",
       kRipQuery + kAnsiQuery,
       900,
       900},
      {"a RIP answer too short to be whole waits the full second",
       1,
       {{200, "RIPSC"}, {1300, "\x1b[1;1R"}},
       1,
       -1,
       "RIPSC",
       kRipQuery + kAnsiQuery,
       1300,
       1300},
      {"a cursor report in pieces is read whole",
       0,
       {{100, "\x1b"}, {400, "[2"}, {900, "4;8"}, {1500, "0R"}},
       0,
       -1,
       "",
       kAnsiQuery,
       1500,
       1500},
      {"a report cut short counts after the full wait, as before",
       0,
       {{100, "\x1b[24;"}},
       0,
       -1,
       "",
       kAnsiQuery,
       1900,
       2000},
      {"no digits is no whole report", 0, {{100, "\x1b[;R"}}, 0, -1, "", kAnsiQuery, 1900, 2000},
      {"what came before the ANSI query is purged",
       0,
       {{0, "[[["}},
       0,
       1,
       "",
       kAnsiQuery + kAnsiQuery,
       3900,
       4000},
      {"what came before the RIP query is purged",
       1,
       {{0, "RIP[[["}},
       0,
       1,
       "",
       kRipQuery + kAnsiQuery + kAnsiQuery,
       4900,
       5000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    RemoteCall();
    record().ripCheckEnabled = c.ripCheckEnabled;
    record().ansiDetected = 1;  // as the door's main flow sets it
    // A leftover value shows that the RIP check replaces the reply even when nothing arrives, as
    // the cases expecting an empty one require.
    record().terminalReply = "old";
    for (const auto& [atMs, bytes] : c.answers) line().Arrive(bytes, In(atMs));
    const int64_t before = Ms();
    DetectRipTerminal(session());
    EXPECT_EQ(record().ripDetected, c.ripDetected);
    EXPECT_EQ(record().ansiDetected, c.ansiDetected);
    // With the RIP check off no reply is asked for, so the cases make no statement about this
    // field.
    if (c.ripCheckEnabled != 0) {
      EXPECT_EQ(record().terminalReply, c.terminalReply);
    }
    EXPECT_EQ(TakeSent(), c.queries);
    EXPECT_GE(Ms() - before, c.minMs);
    EXPECT_LE(Ms() - before, c.maxMs);
    EXPECT_EQ(line().CommCharReady(), 0) << "the rest of the answer is purged";
  }
}

// The RIP check is enabled here too, yet nothing is sent and no time passes: local mode is decided
// before any query.
TEST_F(DetectRipTerminalTest, ALocalSessionIsAnsiWithoutAsking) {
  RemoteCall();
  record().localMode = 1;
  record().ripCheckEnabled = 1;
  record().ansiDetected = 1;
  const int64_t before = Ms();
  DetectRipTerminal(session());
  EXPECT_EQ(record().ansiDetected, -1);
  EXPECT_EQ(record().ripDetected, 0);
  EXPECT_EQ(TakeSent(), "");
  EXPECT_EQ(Ms(), before);
}

TEST_F(DetectRipTerminalTest, ACallerWhoHangsUpDuringTheProbeEndsTheCall) {
  RemoteCall();
  record().ripCheckEnabled = 1;
  record().dropFileKind = 9;
  // 1500 ms falls in the first ANSI wait, which runs from about 989 to 2966 ms. The end must come
  // within 100 ms of the hang-up, so the carrier has to be noticed during the wait and not after
  // it.
  line().HangUpAt(In(1500));
  const int64_t before = Ms();
  EXPECT_TRUE(Ended([&] { DetectRipTerminal(session()); }));
  EXPECT_LT(Ms() - before, 1600);
  EXPECT_NE(Screen().find("Carrier lost ..."), std::string::npos);
}

}  // namespace
}  // namespace lintel
