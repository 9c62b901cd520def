// How much of a screen goes out before the abort keys are looked at again: what the line took
// in a second when a send last waited for it, 16 KB at most.
#include "lintel/screen_pieces.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/support/test_services.h"

namespace lintel {
namespace {

TEST(ScreenPieceSizeTest, APieceIsWhatTheLineTookInASecond) {
  struct Sent {
    size_t bytes;
    int64_t elapsedMs;
    size_t nextPiece;
  };
  struct Case {
    const char* name;
    std::vector<Sent> sends;
  };
  const Case cases[] = {
      {"a line never measured takes the most", {{kScreenPieceBytes, 2, kScreenPieceBytes}}},
      {"a send that waited gives the rate", {{kScreenPieceBytes, 8000, 2048}}},
      {"a slow line still gets a few bytes a look", {{100, 10'000, 32}}},
      {"a line that took a piece at once may take twice as much",
       {{kScreenPieceBytes, 8000, 2048}, {2048, 3, 4096}, {4096, 1, 8192}}},
      {"doubled to the most, the line counts as fast again",
       {{kScreenPieceBytes, 2000, 8192},
        {8192, 1, kScreenPieceBytes},
        {kScreenPieceBytes, 1, kScreenPieceBytes}}},
      {"a rate above the most is the most", {{kScreenPieceBytes, 100, kScreenPieceBytes}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TestSession test;
    EXPECT_EQ(ScreenPieceBytes(test.session), kScreenPieceBytes);
    for (const Sent& sent : c.sends) {
      NoteScreenPieceSent(test.session, sent.bytes, sent.elapsedMs);
      EXPECT_EQ(ScreenPieceBytes(test.session), sent.nextPiece);
    }
  }
}

}  // namespace
}  // namespace lintel
