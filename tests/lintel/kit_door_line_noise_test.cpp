// The kit door end to end on a bad line.
#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tests/lintel/kit_door_fixture.h"

namespace kitdoor {
namespace {

// What a bad line sends at the prompt, and what the door makes of it.
struct LineNoiseCase {
  const char* name;
  std::string sent;
  std::string answer;  // the answer the door hears back after Enter
};
void PrintTo(const LineNoiseCase& c, std::ostream* out) {
  *out << c.name;
}

// Bytes from a noisy line, Enter (13) left out so the prompt stays; XON at the end, as the
// noise may hold XOFF.
std::string BinaryNoise() {
  std::mt19937 random(20260302);
  std::string noise;
  for (int i = 0; i < 1500; ++i) {
    char byte = static_cast<char>(random() & 0xFF);
    if (byte != '\r') noise += byte;
  }
  return noise + "\x11";
}

// What the door takes of `sent` in FOSSIL mode: codes 32 to 126 but "*"; a backspace (8 or
// DEL) takes the last one back.
std::string Typed(std::string_view sent) {
  std::string text;
  for (char c : sent) {
    auto code = static_cast<unsigned char>(c);
    if (code == 8 || code == 127) {
      if (!text.empty()) text.pop_back();
    } else if (code >= 32 && code < 127 && code != '*') {
      text += c;
    }
  }
  return text;
}

std::vector<LineNoiseCase> LineNoiseCases() {
  std::string nuls(600, '\0');
  return {
      {"BinaryNoise", BinaryNoise(), Typed(BinaryNoise())},
      {"NulBytes", nuls + "o" + nuls + "k" + nuls, "ok"},
      {"TenThousandWithoutEnter", std::string(10000, 'x'), std::string(10000, 'x')},
  };
}

class KitDoorLineNoiseTest : public KitDoorTest,
                             public ::testing::WithParamInterface<LineNoiseCase> {};

TEST_P(KitDoorLineNoiseTest, NeitherCrashesNorWritesAnythingElse) {
  const LineNoiseCase& c = GetParam();
  WriteConfiguration();
  WriteDoorSys();
  StartDoor({"CFG.TXT", "/FD"});
  ExpectProbeAndPrompt("RIP 0 ANSI -1");
  caller_.Send(c.sent);
  caller_.Send(Keys::kEnter);
  ASSERT_TRUE(caller_.WaitForBytes("You said [" + c.answer + "]", kWaitMs)) << caller_.ScreenText();
  ASSERT_TRUE(caller_.WaitForText("Please wait while " + kBbsName + " reloads.", kWaitMs))
      << caller_.ScreenText();
  EXPECT_EQ(WaitForExit(), 0) << door_->Output();
  ExpectDropFileReplacedOnce();
  EXPECT_EQ(FilesIn(directory_.Path()), (std::set<std::string>{"CFG.TXT", "DOOR.SYS"}));
}

INSTANTIATE_TEST_SUITE_P(BadLines, KitDoorLineNoiseTest, ::testing::ValuesIn(LineNoiseCases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kitdoor
