// A BBS that writes its drop files in UTF-8 (LINTEL_DROPFILE_CHARSET=utf-8): the built door
// on a pseudo-terminal shows the caller's name in CP437, lists it in CP437, and writes the
// drop file back in UTF-8 with the bytes it read for every character it did not change.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/crlf_lines.h"
#include "tests/support/door_process.h"
#include "tests/support/temp_directory.h"
#include "tests/support/test_terminal.h"
#include "tests/talvern/door_texts.h"

namespace {

using namespace talverntest;

namespace fs = std::filesystem;
using testsupport::DoorProcess;
using testsupport::TempDirectory;
using testsupport::TestTerminal;

constexpr int kWaitMs = 40000;

enum class Format { DoorSys, Door32Sys };

struct CharsetCase {
  const char* what;
  Format format;
  std::string name;      // as the BBS wrote it, UTF-8
  std::string listLine;  // in TALVERN.BAT and on the caller's screen, CP437
  std::string nameBack;  // the name's line in the write-back
};

void PrintTo(const CharsetCase& c, std::ostream* out) {
  *out << c.what;
}

// The city of DOOR.SYS, a line the door never changes.
const std::string kCity = "Malm\xC3\xB6, Sk\xC3\xA5ne \xE5\x8C\x97";

class DropFileCharsetTest : public ::testing::TestWithParam<CharsetCase> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(kDoorPath)) << kDoorPath << " is not built";
    ASSERT_FALSE(DoorProcess::FaketimeLibrary().empty()) << "libfaketime is not installed";
    fs::copy(kSamples, directory_.Path(), fs::copy_options::recursive);
  }

  // Writes the caller's drop file with `name`; returns its lines.
  std::vector<std::string> WriteDropFile(const CharsetCase& c) {
    if (c.format == Format::Door32Sys) {
      directory_.WriteFile("TALVERN.CFG",
                           "C:\\NODE1\\DOOR32.SYS\r\nHarbour Lights BBS\r\nJane\r\nDoe\r\n");
      std::vector<std::string> lines = {
          "1", "0", "38400", "Harbour Lights 3.0", "17", c.name, c.name, "110", "60", "1", "1"};
      directory_.WriteFile("node1/DOOR32.SYS", testsupport::CrLfLines(lines));
      return lines;
    }
    std::vector<std::string> lines = testsupport::SplitCrLf(*directory_.ReadFile("node1/DOOR.SYS"));
    lines[9] = c.name;
    lines[10] = kCity;
    directory_.WriteFile("node1/DOOR.SYS", testsupport::CrLfLines(lines));
    return lines;
  }
  std::string DropFileNow(Format format) {
    return directory_.ReadFile(format == Format::Door32Sys ? "node1/DOOR32.SYS" : "node1/DOOR.SYS")
        .value_or("");
  }

  // The caller types `keys` and waits for `bytes`.
  ::testing::AssertionResult TypeAndGet(std::string_view keys, std::string_view bytes) {
    caller_.ClearReceived();
    caller_.Send(keys);
    if (caller_.WaitForBytes(bytes, kWaitMs)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "waited for " << bytes << "; got:\n"
                                         << caller_.Received() << "\n"
                                         << door_->Output();
  }

  TempDirectory directory_{"talvern-charset"};
  TestTerminal caller_;
  std::unique_ptr<DoorProcess> door_;
};

TEST_P(DropFileCharsetTest, ShowsListsAndWritesBackTheName) {
  const CharsetCase& c = GetParam();
  std::vector<std::string> lines = WriteDropFile(c);
  auto env = DoorProcess::BasicEnvironment();
  env["LINTEL_DRIVE_C"] = directory_.Path();
  env["LINTEL_COM1"] = caller_.SlavePath();
  env["LINTEL_CONSOLE"] = "none";
  env["LINTEL_DROPFILE_CHARSET"] = "utf-8";
  door_ = std::make_unique<DoorProcess>(std::vector<std::string>{kDoorPath, "TALVERN.CFG", "/FD"},
                                        env, directory_.Path());
  door_->UseFaketime(kFastClock);
  ASSERT_TRUE(door_->Start({&caller_})) << door_->StartError();

  ASSERT_TRUE(caller_.WaitForBytes(kEnterPrompt, kWaitMs)) << door_->Output();
  ASSERT_TRUE(TypeAndGet("\r", kPrompt));
  ASSERT_TRUE(TypeAndGet("A\r", kAdded));
  ASSERT_TRUE(caller_.WaitForBytes(kPrompt, kWaitMs));
  // The list as the caller sees it: the name in CP437, one character a cell.
  ASSERT_TRUE(TypeAndGet("V\r", c.listLine));
  ASSERT_TRUE(caller_.WaitForText(c.listLine, kWaitMs)) << caller_.ScreenText();
  ASSERT_TRUE(caller_.WaitForBytes(kEnterPrompt, kWaitMs));
  ASSERT_TRUE(TypeAndGet("\r", kEnterPrompt));
  ASSERT_TRUE(TypeAndGet("\r", kPrompt));
  ASSERT_TRUE(TypeAndGet("Q\r", kEnterPrompt));
  caller_.ClearReceived();
  caller_.Send("\r");
  EXPECT_EQ(door_->WaitForExitPumping(kWaitMs, {&caller_}), 0) << door_->Output();

  EXPECT_EQ(directory_.ReadFile("TALVERN.BAT").value_or(""), c.listLine + "\r\n");
  EXPECT_FALSE(directory_.Exists("LINTEL.ERR"));
  std::vector<std::string> back = testsupport::SplitCrLf(DropFileNow(c.format));
  if (c.format == Format::Door32Sys) {
    // Every line byte for byte but the minutes left.
    ASSERT_EQ(back.size(), lines.size());
    back[8] = lines[8];
    EXPECT_EQ(back, lines);
  } else {
    ASSERT_GE(back.size(), 11u);
    EXPECT_EQ(back[9], c.nameBack) << "the name: upper-cased by the list, the rest as read";
    EXPECT_EQ(back[10], kCity) << "a line the door left alone comes back as read";
  }
}

std::string ListLine(const std::string& cp437Name, size_t blanks) {
  return "VORDIX " + cp437Name + std::string(blanks, ' ') + "/TALVERN";
}

const std::string kZoe = "Zo\xC3\xAB \xC3\x85ngstr\xC3\xB6m";
const std::string kZoeCp437 = "ZO\x89 \x8FNGSTR\x94M";
const std::string kZoeNorth = "Zo\xC3\xAB \xE5\x8C\x97";
// Overlong, surrogate, and a sequence cut by the blank.
const std::string kInvalid = "Bad \xC0\xAF\xED\xA0\x80\xC3 Name";

INSTANTIATE_TEST_SUITE_P(
    Callers, DropFileCharsetTest,
    ::testing::Values(CharsetCase{"DoorSys", Format::DoorSys, kZoe, ListLine(kZoeCp437, 9),
                                  "ZO\xC3\xAB \xC3\x85NGSTR\xC3\xB6M"},
                      CharsetCase{"Door32Sys", Format::Door32Sys, kZoe, ListLine(kZoeCp437, 9), ""},
                      CharsetCase{"DoorSysNoCp437Form", Format::DoorSys, kZoeNorth,
                                  ListLine("ZO\x89 ?", 2), "ZO\xC3\xAB \xE5\x8C\x97"},
                      CharsetCase{"Door32SysNoCp437Form", Format::Door32Sys, kZoeNorth,
                                  ListLine("ZO\x89 ?", 2), ""},
                      CharsetCase{"DoorSysInvalidUtf8", Format::DoorSys, kInvalid,
                                  ListLine("BAD ???? NAME", 8),
                                  "BAD \xC0\xAF\xED\xA0\x80\xC3 NAME"}),
    [](const auto& info) { return std::string(info.param.what); });

}  // namespace
