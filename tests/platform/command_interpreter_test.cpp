/*
 * Runs DOS command lines through CommandInterpreter against a real temporary directory and checks
 * the text written, the status returned and the files left behind. The fixture builds drive C: and
 * a PATH directory on the host, moves the process into the drive and then constructs the
 * interpreter; Output runs one line and hands over what RecordingOutput gathered. A parameterized
 * table covers the built-in commands, and separate tests cover batch files, program lookup,
 * argument passing and the sysop's shell on a pseudo-terminal. The current directory belongs to
 * the whole process, so the tests depend on TearDown putting it back.
 */
#include "platform/dos/command_interpreter.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/console/local_console.h"
#include "platform/dos/dos_path.h"
#include "platform/environment.h"
#include "platform/waiter.h"
#include "tests/support/temp_directory.h"
#include "tests/support/test_terminal.h"

namespace platform {
namespace {

class RecordingOutput final : public ConsoleOutput {
 public:
  void WriteOutput(std::string_view bytes) override { bytes_ += bytes; }
  void ClearOutput() override { ++clears_; }
  // Empties the buffer as it returns it, so two commands in one test are compared separately.
  std::string Take() { return std::exchange(bytes_, {}); }
  int Clears() const { return clears_; }

 private:
  std::string bytes_;
  int clears_ = 0;
};

// Drive C: is <tmp>/c (the current directory at the start), PATH is <tmp>/bin.
class CommandInterpreterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char buffer[PATH_MAX];
    ASSERT_NE(getcwd(buffer, sizeof buffer), nullptr);
    oldDirectory_ = buffer;
    // The 0x1A byte is the DOS end-of-text mark: TYPE must stop in front of it, while COPY must
    // carry it and "hidden" along.
    dir_.WriteFile("c/NOTE.TXT", "one\r\ntwo\r\n\x1ahidden");
    dir_.WriteFile("c/A.BAK", "a");
    // Lower case on purpose: *.BAK has to match this name too, and the output has to keep its
    // spelling.
    dir_.WriteFile("c/b.bak", "b");
    dir_.WriteFile("c/KEEP.DAT", "keep");
    dir_.MakeDirectory("c/DEST");
    dir_.MakeDirectory("bin");
    // Prints each argument in brackets on its own line, which makes the word boundaries visible in
    // the expected output.
    Program("vordix", "printf '[%s]\\n' \"$@\"\n");
    env_.Set("LINTEL_DRIVE_C", dir_.Path() + "/c");
    env_.Set("PATH", dir_.Path() + "/bin");
    env_.Set("GREETING", "hello");
    ASSERT_EQ(chdir((dir_.Path() + "/c").c_str()), 0);
    // Built last, when the drive variable, PATH and the current directory are already in place;
    // std::optional allows this delay.
    paths_.emplace(env_);
    interpreter_.emplace(*paths_, env_, output_, clock_, waiter_);
  }
  // Runs before dir_ is destroyed, so the process has left the temporary directory by the time it
  // goes away.
  void TearDown() override { ASSERT_EQ(chdir(oldDirectory_.c_str()), 0); }

  // An executable script in <tmp>/bin.
  void Program(const std::string& name, const std::string& body) {
    dir_.WriteFile("bin/" + name, "#!/bin/sh\n" + body);
    // The execute bit is what makes the file count as a program; the PLAIN case further down
    // leaves it out and is refused.
    ASSERT_EQ(chmod((dir_.Path() + "/bin/" + name).c_str(), 0755), 0);
  }

  // Runs `line` and gives what it wrote.
  std::string Output(std::string_view line, int expectedStatus = 0) {
    // A wrong status is reported with the line that caused it, but the output is still taken, so
    // nothing spills into the next call.
    EXPECT_EQ(interpreter_->Run(line), expectedStatus) << line;
    return output_.Take();
  }

  std::string CurrentHostDirectory() const {
    char buffer[PATH_MAX];
    return getcwd(buffer, sizeof buffer) ? buffer : "";
  }

  testsupport::TempDirectory dir_;
  std::string oldDirectory_;
  MapEnvironment env_;
  RecordingOutput output_;
  SystemClock clock_;
  // Works on clock_ and so must be declared after it. In the same way interpreter_ stands last and
  // is destroyed before the objects it was built from.
  PollWaiter waiter_{clock_};
  std::optional<DosPaths> paths_;
  std::optional<CommandInterpreter> interpreter_;
};

// Quotes and shell operators have no meaning to SplitWords.
TEST(CommandInterpreterWords, OnlyBlanksAndTabsSeparateWords) {
  // Runs of blanks count as one separator, and blanks at either end add no empty word: four words
  // come out.
  EXPECT_EQ(CommandInterpreter::SplitWords("  TAL001.BAT\tJOHN  DOE /X  "),
            (std::vector<std::string>{"TAL001.BAT", "JOHN", "DOE", "/X"}));
  // A quoted "Q R" still splits at its blank into "Q and R", each keeping its quote character,
  // while 'S'|T>U has no blank and stays whole.
  EXPECT_EQ(CommandInterpreter::SplitWords("A;B $(id) `id` && \"Q R\" 'S'|T>U"),
            (std::vector<std::string>{"A;B", "$(id)", "`id`", "&&", "\"Q", "R\"", "'S'|T>U"}));
  EXPECT_TRUE(CommandInterpreter::SplitWords(" \t ").empty());
}

struct BuiltInCase {
  std::string line;
  std::string output;
  int status;
  // Files (relative to <tmp>/c) and what they must hold afterwards; nullopt: must not exist.
  std::vector<std::pair<const char*, std::optional<std::string>>> files;
};

// GoogleTest finds this by argument-dependent lookup and names a failing case by its command line.
void PrintTo(const BuiltInCase& c, std::ostream* os) {
  *os << c.line;
}

// Each table row gets a fixture of its own, so a COPY or DEL in one row cannot change the files
// another row sees.
class BuiltInTest : public CommandInterpreterTest,
                    public ::testing::WithParamInterface<BuiltInCase> {};

TEST_P(BuiltInTest, GivesDosOutputAndLeavesTheFilesAsDosDid) {
  const BuiltInCase& c = GetParam();
  EXPECT_EQ(Output(c.line, c.status), c.output);
  // Only the files a row lists are compared; other changes in the directory go unnoticed.
  for (const auto& [name, contents] : c.files) {
    EXPECT_EQ(dir_.ReadFile(std::string("c/") + name), contents) << name;
  }
  EXPECT_EQ(output_.Clears(), 0);
}

// The number counts files written, not files read: joining A.BAK and b.bak into BOTH.TXT reports
// 1, while copying both into a directory reports 2.
const std::string kCopied1 = "        1 file(s) copied\r\n";
const std::string kCopied0 = "        0 file(s) copied\r\n";

INSTANTIATE_TEST_SUITE_P(
    Table, BuiltInTest,
    ::testing::Values(
        BuiltInCase{"TYPE NOTE.TXT", "one\r\ntwo\r\n", 0, {}},
        BuiltInCase{"  @type c:\\note.txt", "one\r\ntwo\r\n", 0, {}},
        BuiltInCase{"TYPE MISSING.TXT", "File not found\r\n", 1, {}},
        BuiltInCase{"TYPE \\NOPE\\NOTE.TXT", "File not found\r\n", 1, {}},
        BuiltInCase{"TYPE DEST", "File not found\r\n", 1, {}},
        BuiltInCase{"TYPE", "Required parameter missing\r\n", 1, {}},
        BuiltInCase{"TYPE Q:\\X.TXT", "Invalid drive specification\r\n", 1, {}},
        BuiltInCase{"COPY NOTE.TXT C:\\DEST",
                    kCopied1,
                    0,
                    {{"DEST/NOTE.TXT", "one\r\ntwo\r\n\x1ahidden"},
                     {"NOTE.TXT", "one\r\ntwo\r\n\x1ahidden"}}},
        BuiltInCase{"copy keep.dat c:\\dest\\", kCopied1, 0, {{"DEST/KEEP.DAT", "keep"}}},
        BuiltInCase{"COPY KEEP.DAT C:\\DEST\\NEW.DAT", kCopied1, 0, {{"DEST/NEW.DAT", "keep"}}},
        BuiltInCase{"COPY KEEP.DAT OTHER.DAT /V", kCopied1, 0, {{"OTHER.DAT", "keep"}}},
        BuiltInCase{"COPY MISSING.TXT C:\\DEST",
                    ("File not found - MISSING.TXT\r\n" + kCopied0),
                    1,
                    {{"DEST/MISSING.TXT", std::nullopt}}},
        BuiltInCase{"COPY KEEP.DAT C:\\NOPE\\", ("Path not found\r\n" + kCopied0), 1, {}},
        BuiltInCase{"COPY KEEP.DAT C:\\NOPE\\X.DAT", ("Path not found\r\n" + kCopied0), 1, {}},
        BuiltInCase{"COPY KEEP.DAT keep.dat",
                    ("File cannot be copied onto itself\r\n" + kCopied0),
                    1,
                    {{"KEEP.DAT", "keep"}}},
        BuiltInCase{"COPY KEEP.DAT",  // into the current directory, where it already is
                    ("File cannot be copied onto itself\r\n" + kCopied0),
                    1,
                    {{"KEEP.DAT", "keep"}}},
        BuiltInCase{"COPY *.BAK \\DEST",
                    "A.BAK\r\nb.bak\r\n        2 file(s) copied\r\n",
                    0,
                    {{"DEST/A.BAK", "a"}, {"DEST/b.bak", "b"}}},
        BuiltInCase{"COPY *.BAK *.OLD",
                    "A.BAK\r\nb.bak\r\n        2 file(s) copied\r\n",
                    0,
                    {{"A.OLD", "a"}, {"b.OLD", "b"}, {"A.BAK", "a"}}},
        BuiltInCase{"COPY *.BAK BOTH.TXT",  // several files onto one join into it
                    ("A.BAK\r\nb.bak\r\n" + kCopied1),
                    0,
                    {{"BOTH.TXT", "ab"}}},
        BuiltInCase{"COPY *.BAK B.BAK",  // joining into one of the sources would lose it
                    "File cannot be copied onto itself\r\n" + kCopied0,
                    1,
                    {{"A.BAK", "a"}, {"b.bak", "b"}}},
        BuiltInCase{"COPY *.ZIP \\DEST", ("File not found - *.ZIP\r\n" + kCopied0), 1, {}},
        BuiltInCase{"COPY", "Required parameter missing\r\n", 1, {}},
        BuiltInCase{"DEL A.BAK", "", 0, {{"A.BAK", std::nullopt}, {"b.bak", "b"}}},
        BuiltInCase{"ERASE *.bak",
                    "",
                    0,
                    {{"A.BAK", std::nullopt}, {"b.bak", std::nullopt}, {"KEEP.DAT", "keep"}}},
        BuiltInCase{"DEL MISSING.TXT", "File not found\r\n", 1, {}},
        BuiltInCase{"DEL *.BAK /P",  // no one can answer: every file is kept
                    "A.BAK,    Delete (Y/N)?N\r\nb.bak,    Delete (Y/N)?N\r\n",
                    0,
                    {{"A.BAK", "a"}, {"b.bak", "b"}}},
        BuiltInCase{"DEL *.ZIP", "File not found\r\n", 1, {}},
        BuiltInCase{"DEL", "Required parameter missing\r\n", 1, {}},
        BuiltInCase{"DEL *.*",
                    "All files in directory will be deleted!\r\nAre you sure (Y/N)?N\r\n",
                    1,
                    {{"KEEP.DAT", "keep"}, {"A.BAK", "a"}}},
        BuiltInCase{"DEL C:\\",
                    "All files in directory will be deleted!\r\nAre you sure (Y/N)?N\r\n",
                    1,
                    {{"KEEP.DAT", "keep"}}},
        BuiltInCase{"ECHO hello  world ", "hello  world \r\n", 0, {}},
        BuiltInCase{"ECHO.", "\r\n", 0, {}}, BuiltInCase{"ECHO.done", "done\r\n", 0, {}},
        BuiltInCase{"ECHO", "ECHO is on\r\n", 0, {}}, BuiltInCase{"echo off", "", 0, {}},
        BuiltInCase{"ECHO A > OUT.TXT", "A > OUT.TXT\r\n", 0, {{"OUT.TXT", std::nullopt}}},
        BuiltInCase{"REM COPY KEEP.DAT X.DAT > Y.DAT",
                    "",
                    0,
                    {{"X.DAT", std::nullopt}, {"Y.DAT", std::nullopt}}},
        BuiltInCase{"PAUSE", "Press any key to continue . . .\r\n", 0, {}},
        BuiltInCase{"   ", "", 0, {}}, BuiltInCase{"CD", "C:\\\r\n", 0, {}},
        BuiltInCase{"CD \\NOPE", "Invalid directory\r\n", 1, {}},
        BuiltInCase{"CD KEEP.DAT", "Invalid directory\r\n", 1, {}},
        BuiltInCase{"Q:", "Invalid drive specification\r\n", 1, {}},
        BuiltInCase{"GOTO END", "", 0, {}},  // ignored outside a batch file
        BuiltInCase{"FOR %F IN (*.BAK KEEP.DAT) DO TYPE %F", "abkeep", 0, {}},
        BuiltInCase{"FOR %F IN (*.BAK) ECHO %F", "Syntax error\r\n", 1, {}},
        BuiltInCase{"IF EXIST KEEP.DAT ECHO yes", "yes\r\n", 0, {}},
        BuiltInCase{"IF EXIST \\DEST\\NUL ECHO dir", "dir\r\n", 0, {}},
        BuiltInCase{"IF NOT EXIST *.ZIP ECHO none", "none\r\n", 0, {}},
        BuiltInCase{"IF a==b ECHO same", "", 0, {}},
        BuiltInCase{"IF ==b ECHO same", "Syntax error\r\n", 1, {}},
        BuiltInCase{"FROBNICATE", "Bad command or file name\r\n", 1, {}}));

TEST_F(CommandInterpreterTest, ClsClearsTheOutputOnly) {
  EXPECT_EQ(Output("CLS"), "");
  // Clearing goes through ClearOutput and must not also write control bytes, which is why the text
  // above is empty.
  EXPECT_EQ(output_.Clears(), 1);
}

TEST_F(CommandInterpreterTest, CdMovesTheRealCurrentDirectoryWithinTheDrive) {
  // Taken from getcwd rather than dir_.Path(), because getcwd resolves symbolic links and the two
  // spellings could differ.
  const std::string drive = CurrentHostDirectory();
  // No blank is needed between the command and a backslash, and the lower-case name has to find
  // DEST.
  EXPECT_EQ(Output("cd\\dest"), "");
  EXPECT_EQ(CurrentHostDirectory(), drive + "/DEST");
  EXPECT_EQ(Output("CD"), "C:\\DEST\r\n");
  EXPECT_EQ(Output("TYPE ..\\KEEP.DAT"), "keep");  // relative names follow
  EXPECT_EQ(Output("CD.."), "");
  EXPECT_EQ(CurrentHostDirectory(), drive);
  EXPECT_EQ(Output("CHDIR C:\\DEST"), "");
  EXPECT_EQ(Output("CD\\"), "");
  EXPECT_EQ(CurrentHostDirectory(), drive);
  // A failed CD must leave the process where it was, which the next check confirms.
  EXPECT_EQ(Output("CD \\NOPE", 1), "Invalid directory\r\n");
  EXPECT_EQ(CurrentHostDirectory(), drive);
}

// Both lines go to the same interpreter_, so the echo state must not be stored there beyond one
// Run.
TEST_F(CommandInterpreterTest, EchoOffLastsForOneRunOnly) {
  EXPECT_EQ(Output("ECHO OFF"), "");
  EXPECT_EQ(Output("ECHO"), "ECHO is on\r\n");
}

TEST_F(CommandInterpreterTest, BatchFileRunsLineByLine) {
  // GOTO finds :SKIP although it is written in lower case. %% becomes a single %, an unset
  // variable becomes nothing, and %GREETING% comes from env_. The 0x1A ends the file early, so its
  // last line is not run. That byte has a string literal of its own because the E of ECHO is a hex
  // digit and would otherwise be read as part of the escape.
  dir_.WriteFile("c/RUN.BAT",
                 "@ECHO OFF\r\n"
                 "ECHO first %1\r\n"
                 "GOTO skip\r\n"
                 "ECHO never\r\n"
                 ":SKIP\r\n"
                 "ECHO 100%% %2 [%UNSET%] %GREETING%\r\n"
                 "FOR %%F IN (*.BAK) DO ECHO got %%F\r\n"
                 "ECHO ON\r\n"
                 "ECHO shown %0\r\n"
                 "@ECHO quiet\r\n"
                 "\r\n"
                 "ECHO\r\n"
                 "\x1a"
                 "ECHO after the end\r\n");
  // Once ECHO ON has run, a line is shown after its parameters are filled in: %0 already reads
  // RUN, the name as typed. A leading @ hides its line, and the blank line shows nothing at all.
  EXPECT_EQ(Output("RUN alpha beta"),
            "first alpha\r\n"
            "100% beta [] hello\r\n"
            "got A.BAK\r\ngot b.bak\r\n"
            "\r\nC:\\>ECHO shown RUN\r\n"
            "shown RUN\r\n"
            "quiet\r\n"
            "\r\nC:\\>ECHO\r\n"
            "ECHO is on\r\n");
  // A fresh Run starts with ECHO on again: each line shows with the prompt first.
  dir_.WriteFile("c/DEST/SHOW.BAT", "ECHO x\nREM y\n");
  EXPECT_EQ(Output("C:\\DEST\\SHOW.BAT"), "\r\nC:\\>ECHO x\r\nx\r\n\r\nC:\\>REM y\r\n");
}

TEST_F(CommandInterpreterTest, CallReturnsAndAPlainBatchNameTransfersControl) {
  // CALL comes back to "ECHO back", but naming OTHER.BAT without CALL gives up this file, so its
  // last line is not reached.
  dir_.WriteFile("c/CALLER.BAT",
                 "@ECHO OFF\n"
                 "CALL SUB one\n"
                 "ECHO back\n"
                 "OTHER.BAT two\n"
                 "ECHO never\n");
  dir_.WriteFile("c/SUB.BAT", "ECHO in sub %1\n");
  // The quotes are part of the comparison, so "two"=="two" holds. SHIFT moves every parameter down
  // by one, which turns %1, "two", into %0.
  dir_.WriteFile("c/other.bat",
                 "ECHO other %1\n"
                 "IF \"%1\"==\"two\" ECHO equal\n"
                 "IF NOT %1==two ECHO unequal\n"
                 "SHIFT\n"
                 "ECHO %0\n"
                 "GOTO NOWHERE\n"
                 "ECHO never\n");
  // ECHO OFF from CALLER.BAT also holds in the files it starts, as no prompt appears. The missing
  // label ends the run and gives it status 1.
  EXPECT_EQ(Output("CALLER", 1),
            "in sub one\r\nback\r\nother two\r\nequal\r\ntwo\r\nLabel not found\r\n");
}

TEST_F(CommandInterpreterTest, EndlessCallRecursionStopsAsDosRanOutOfMemory) {
  // Each level starts one more, so only a limit on nesting can end it. The message is expected
  // once, and status 1 has to reach the outermost Run.
  dir_.WriteFile("c/SELF.BAT", "@CALL SELF\n");
  EXPECT_EQ(Output("SELF", 1), "Insufficient memory\r\n");
}

// A FIFO or device in place of a batch or text file never blocks the interpreter, and a batch
// line longer than a string holds is refused on its own while the lines around it run.
TEST_F(CommandInterpreterTest, OnlyRegularFilesAreReadAndBatchLinesAreBounded) {
  // Opening a FIFO for reading normally waits for a writer, and none ever comes here.
  ASSERT_EQ(mkfifo((dir_.Path() + "/c/PIPE.BAT").c_str(), 0666), 0);
  // Reading /dev/zero never reaches an end, so the link's target has to be checked and not just
  // its name.
  ASSERT_EQ(symlink("/dev/zero", (dir_.Path() + "/c/ZERO.TXT").c_str()), 0);
  EXPECT_EQ(Output("PIPE.BAT", 1), "Bad command or file name\r\n");
  EXPECT_EQ(Output("TYPE PIPE.BAT", 1), "File not found\r\n");
  EXPECT_EQ(Output("TYPE ZERO.TXT", 1), "File not found\r\n");
  // The second line is far over the limit. The last one is over by a single character, 5 for "ECHO
  // " plus 32763 making 32768, and has no line end, so the check must also work at the end of the
  // file. Refused lines leave the status at 0.
  dir_.WriteFile("c/LONG.BAT", "@ECHO first\r\nVORDIX " + std::string(40000, 'x') +
                                   " /TALVERN\r\n@ECHO last\nECHO " + std::string(32763, 'y'));
  EXPECT_EQ(Output("LONG"), "first\r\nLine too long\r\nlast\r\nLine too long\r\n");
  // "@ECHO " is 6 characters and 6 + 32761 = 32767, exactly the longest line allowed.
  dir_.WriteFile("c/EDGE.BAT", "@ECHO " + std::string(32761, 'z') + "\n");
  EXPECT_EQ(Output("EDGE"), std::string(32761, 'z') + "\r\n") << "a line of 32767 still runs";
  // The long text lies behind the end mark and is no line at all, so no message may appear for it.
  dir_.WriteFile("c/ENDED.BAT", "@ECHO first\r\n\x1a" + std::string(40000, 'x'));
  EXPECT_EQ(Output("ENDED"), "first\r\n");
}

TEST_F(CommandInterpreterTest, ErrorLevelIsTheLastProgramsExitStatus) {
  Program("fail3", "exit 3\n");
  // ERRORLEVEL n holds for n or higher: an exit status of 3 satisfies 3 but not 4.
  dir_.WriteFile("c/LEVEL.BAT",
                 "@ECHO OFF\n"
                 "FAIL3\n"
                 "IF ERRORLEVEL 3 ECHO three\n"
                 "IF ERRORLEVEL 4 ECHO four\n"
                 "IF NOT ERRORLEVEL 4 ECHO below four\n"
                 "ECHO done\n");
  // The batch run returns 0 although FAIL3 ended with 3, because further lines ran after it; typed
  // directly, as below, the program's status is the result.
  EXPECT_EQ(Output("LEVEL"), "three\r\nbelow four\r\ndone\r\n");
  EXPECT_EQ(Output("FAIL3", 3), "");
}

TEST_F(CommandInterpreterTest, ProgramsGetTheirWordsAsSeparateArgumentsAndNoShell) {
  dir_.WriteFile("c/TAL001.BAT", "@VORDIX JOHN DOE /TALVERN\r\n");
  EXPECT_EQ(Output("TAL001"), "[JOHN]\n[DOE]\n[/TALVERN]\n");

  // Had a shell seen this line, it would have created files or started tee. Instead each
  // blank-separated word arrives as an argument. The bare \n endings show that program output is
  // passed on unconverted.
  EXPECT_EQ(Output("VORDIX A;B $(touch PWNED) `touch PWNED2` && touch PWNED3 | tee X > Y"),
            "[A;B]\n[$(touch]\n[PWNED)]\n[`touch]\n[PWNED2`]\n[&&]\n[touch]\n[PWNED3]\n"
            "[|]\n[tee]\n[X]\n[>]\n[Y]\n");
  // %1 holding shell text stays one plain argument too.
  dir_.WriteFile("c/PASS.BAT", "@VORDIX %1 \"%2\"\r\n");
  // %2 is 'x'"y, and the quotes written around it in the batch file stay as well, so the program
  // receives all three double quotes.
  EXPECT_EQ(Output("PASS $(touch;PWNED4) 'x'\"y"), "[$(touch;PWNED4)]\n[\"'x'\"y\"]\n");
  // Looks in the drive, which is the current directory, and also in the directory above it.
  for (const char* name : {"PWNED", "PWNED2", "PWNED3", "PWNED4", "X", "Y"}) {
    EXPECT_FALSE(dir_.Exists(std::string("c/") + name)) << name;
    EXPECT_FALSE(dir_.Exists(name)) << name;
  }
}

TEST_F(CommandInterpreterTest, ProgramsAreFoundCaseInsensitivelyCurrentDirectoryFirst) {
  // Writes its arguments to stderr and the line end to stdout, so a result like "<a>\n" needs both
  // streams captured. Without arguments printf still prints "<>".
  Program("report", "printf '<%s>' \"$@\" >&2; echo; exit 7\n");
  Program("tool.com", "echo tool.com\n");
  Program("tool", "echo bare tool\n");
  dir_.WriteFile("bin/plain", "echo not executable\n");
  dir_.WriteFile("c/VORDIX.BAT", "@ECHO local batch\n");
  struct Case {
    std::string line;
    std::string output;
    int status;
  };
  // A host path with slashes is accepted as a command, yet in REPORT/X the slash ends the name and
  // /X becomes the first argument.
  const Case cases[] = {
      {"VORDIX", "local batch\r\n", 0},  // the current directory comes before PATH
      {"vordix.bat", "local batch\r\n", 0},
      {"ReporT", "<>\n", 7},
      {"TOOL", "tool.com\n", 0},  // .COM before the bare name
      {dir_.Path() + "/bin/report a", "<a>\n", 7},
      {"REPORT/X", "</X>\n", 7},
      {"PLAIN", "Bad command or file name\r\n", 1},
      {"NOSUCH arg", "Bad command or file name\r\n", 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Output(c.line, c.status), c.output) << c.line;
  }
  // With the local batch file gone, the same name has to reach the program on PATH, so an earlier
  // lookup must not be remembered.
  EXPECT_EQ(Output("DEL VORDIX.BAT"), "");
  EXPECT_EQ(Output("vOrDiX found"), "[found]\n");
}

TEST_F(CommandInterpreterTest, PathMayHoldDosNames) {
  dir_.WriteFile("c/TOOLS/DOSTOOL.BAT", "@ECHO from %0\n");
  // Set after interpreter_ was built, so PATH has to be read when a command runs. The first entry
  // does not exist and must simply be passed over.
  env_.Set("PATH", "C:\\NOPE;C:\\TOOLS");
  EXPECT_EQ(Output("DOSTOOL"), "from DOSTOOL\r\n");
}

TEST_F(CommandInterpreterTest, TheInteractiveShellNeedsATerminal) {
  LocalConsole headless;
  EXPECT_EQ(interpreter_->RunInteractiveShell(headless), -1);
  EXPECT_EQ(output_.Take(), "Bad command or file name\r\n");
}

// The sysop's shell on a pseudo-terminal: RunInteractiveShell blocks, so it runs on its own
// thread while this one keeps the terminal's output flowing.
class InteractiveShellTest : public CommandInterpreterTest {
 protected:
  // Gives the status of RunInteractiveShell; what the shell printed stays in terminal_ for the
  // test to inspect.
  int RunShell() {
    // O_NOCTTY keeps the terminal from becoming the test process's controlling terminal, and
    // O_CLOEXEC keeps this descriptor from leaking into started programs.
    int fd = open(terminal_.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    EXPECT_GE(fd, 0);
    const SystemClock paintClock;
    LocalConsole console{platform::UniqueFd(fd), paintClock};
    std::atomic<bool> done = false;
    int status = 0;
    std::thread shell([&] {
      // A plain int is enough: it is written before done is set and read only after the join.
      status = interpreter_->RunInteractiveShell(console);
      done = true;
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done && std::chrono::steady_clock::now() < deadline) terminal_.Pump(20);
    shell.join();
    // The shell's last output may still be in the terminal when the thread ends, so pumping goes
    // on until nothing more arrives.
    while (terminal_.Pump(100)) {
    }
    // The console must still have its terminal after the shell has used it.
    EXPECT_TRUE(console.HasTerminal());
    return status;
  }

  testsupport::TestTerminal terminal_{testsupport::Encoding::Utf8};
};

TEST_F(InteractiveShellTest, RunsShellWithoutArgumentsOnTheConsoleTerminal) {
  // Reports its argument count and whether all three standard streams are terminals. Exit status 5
  // cannot be confused with the initial 0 or the failure value -1.
  Program("sysop-shell",
          "echo \"shell $# [$*]\"\n"
          "[ -t 0 ] && [ -t 1 ] && [ -t 2 ] && echo \"on the terminal\"\n"
          "exit 5\n");
  env_.Set("SHELL", dir_.Path() + "/bin/sysop-shell");
  // Closes the test's own slave end; RunShell opens the terminal again by its path.
  terminal_.CloseSlave();
  EXPECT_EQ(RunShell(), 5);
  EXPECT_NE(terminal_.Received().find("shell 0 []"), std::string::npos);
  EXPECT_NE(terminal_.Received().find("on the terminal"), std::string::npos);
  // The shell writes straight to the terminal, so nothing may pass through the interpreter's
  // output.
  EXPECT_EQ(output_.Take(), "");
}

TEST_F(InteractiveShellTest, AShellThatCannotStartGivesDosMessage) {
  // A missing shell gives the same -1 and message as a console without a terminal.
  env_.Set("SHELL", dir_.Path() + "/bin/no-such-shell");
  terminal_.CloseSlave();
  EXPECT_EQ(RunShell(), -1);
  EXPECT_EQ(output_.Take(), "Bad command or file name\r\n");
}

}  // namespace
}  // namespace platform
