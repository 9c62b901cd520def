/*
 * Checks a batch script handed over as one string, with its parameters in a vector whose first
 * entry is %0. Reading and jumping share one position in the script, so the line NextLine gives
 * depends on the last GoTo, while Expand sees the parameters as the latest Shift left them.
 */
#include "platform/dos/batch_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/environment.h"

namespace platform {
namespace {

std::vector<std::string> AllLines(BatchFile& batch) {
  std::vector<std::string> lines;
  while (auto line = batch.NextLine()) lines.push_back(*line);
  return lines;
}

TEST(BatchFileTest, SplitsLinesAtEveryDosLineEndAndStopsAtCtrlZ) {
  // A CR LF pair is one line end, so the two pairs after "four" give a single empty line. Ctrl-Z
  // also closes the line before it, which is why "six" still comes out.
  BatchFile batch("one\r\ntwo\nthree\rfour\r\n\r\nsix\x1asecret\r\n", {"X"});
  EXPECT_EQ(AllLines(batch), (std::vector<std::string>{"one", "two", "three", "four", "", "six"}));
  EXPECT_FALSE(batch.NextLine().has_value());
}

TEST(BatchFileTest, ExpandsParametersVariablesAndPercentSigns) {
  MapEnvironment environment({{"GREETING", "hello"}, {"PCBNODE", "3"}, {"TRAP", "%1"}});
  BatchFile batch("", {"TAL001", "JOHN", "%2", "DOE"});
  struct Case {
    const char* line;
    const char* expected;
  };
  const Case cases[] = {
      {"%0 %1", "TAL001 JOHN"},
      {"[%4][%9]", "[][]"},  // parameters not given are empty
      {"100%%", "100%"},
      {"%GREETING% node %pcbnode%", "hello node 3"},  // names are looked up upper-cased too
      {"[%UNSET%]", "[]"},
      {"%2", "%2"},           // a parameter's text is not expanded again
      {"%TRAP%", "%1"},       // nor a variable's
      {"50% off", "50 off"},  // a lone % is dropped
      {"end%", "end"},
      {"%%1", "%1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(batch.Expand(c.line, environment), c.expected) << c.line;
  }
}

TEST(BatchFileTest, ShiftMovesTheParametersDown) {
  MapEnvironment environment;
  BatchFile batch("", {"B", "1", "2"});
  batch.Shift();
  EXPECT_EQ(batch.Expand("%0 %1 [%2]", environment), "1 2 []");
  batch.Shift();
  batch.Shift();
  batch.Shift();
  // Four shifts on three parameters: the list is used up by the third, and the fourth must do no
  // harm.
  EXPECT_EQ(batch.Expand("[%0]", environment), "[]");
}

TEST(BatchFileTest, GoToFindsLabelsFromTheTopInAnyCase) {
  BatchFile batch("first\r\n:Loop\r\nsecond\r\n  :END extra\r\nthird\r\n", {"B"});
  EXPECT_EQ(batch.NextLine(), "first");
  ASSERT_TRUE(batch.GoTo("end"));
  EXPECT_EQ(batch.NextLine(), "third");
  // ":Loop" lies behind the current position, so a search that only went forward would miss it.
  ASSERT_TRUE(batch.GoTo(" :LOOP"));
  EXPECT_EQ(batch.NextLine(), "second");
  EXPECT_FALSE(batch.GoTo("NOWHERE"));
  EXPECT_FALSE(batch.GoTo(""));
  EXPECT_TRUE(BatchFile::IsLabel("  :END"));
  EXPECT_FALSE(BatchFile::IsLabel("ECHO :X"));
}

}  // namespace
}  // namespace platform
