/*
 * Carries out the commands that steer a batch file, each given by Execute the text that follows
 * its name. Two of them act on the last entry of batchFiles_, the batch file now running. The
 * other two take their own syntax apart and hand the command at its end back to Execute, which
 * leaves its result in status_. The transfers_ count ties them together: a jump raises it, and a
 * loop that sees it changed stops.
 */
#include <charconv>

#include "platform/dos/interpreter/command_run.h"
#include "platform/dos/interpreter/command_words.h"
#include "platform/dos/interpreter/dos_messages.h"
#include "platform/dos/interpreter/dos_wildcards.h"
#include "platform/dos/interpreter/host_files.h"

// GOTO, SHIFT, IF and FOR.
namespace platform::interpreter {

int CommandRun::GoTo(std::string_view rest) {
  if (batchFiles_.empty()) return 0;  // DOS ignored GOTO outside a batch file
  // Counted before the label is looked for, so a FOR stops even when the jump fails and the batch
  // file is dropped.
  ++transfers_;
  if (!batchFiles_.back().GoTo(rest)) {
    batchFiles_.pop_back();  // DOS ended the batch file
    return Fail("Label not found");
  }
  return 0;
}

void CommandRun::Shift() {
  if (!batchFiles_.empty()) batchFiles_.back().Shift();
}

// A plain name must be a regular file: a directory's own name gives false, and so does a name that
// does not resolve.
bool CommandRun::Exists(std::string_view name) const {
  if (name.empty() || BadDrive(name)) return false;
  NameParts parts = SplitName(name);
  // "IF EXIST C:\WC30\NUL": the DOS way of asking for a directory.
  if (SameIgnoringCase(parts.file, "NUL")) return DirectoryOf(parts.directory).has_value();
  if (HasWildcard(parts.file)) {
    auto directory = DirectoryOf(parts.directory);
    return directory && !MatchingFiles(*directory, parts.file).empty();
  }
  auto resolved = Locate(name);
  return resolved && resolved->directoryExists && IsRegularFile(resolved->hostPath);
}

int CommandRun::If(std::string_view rest) {
  std::string_view text = SkipBlanks(rest);
  bool negate = false;
  if (SameIgnoringCase(FirstWord(text), "NOT")) {
    negate = true;
    text = AfterFirstWord(text);
  }
  bool condition = false;
  std::string_view command;
  std::string_view keyword = FirstWord(text);
  if (SameIgnoringCase(keyword, "ERRORLEVEL")) {
    text = AfterFirstWord(text);
    std::string_view number = FirstWord(text);
    int level = 0;
    // The whole word must be a number: "1X" leaves end short of the word's end and is a syntax
    // error.
    auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), level);
    if (number.empty() || error != std::errc() || end != number.data() + number.size()) {
      return Fail(kSyntaxErrorMessage);
    }
    // True for the level and all above it: after exit status 2, levels 0, 1 and 2 match and 3 does
    // not.
    condition = errorLevel_ >= level;
    command = AfterFirstWord(text);
  } else if (SameIgnoringCase(keyword, "EXIST")) {
    text = AfterFirstWord(text);
    condition = Exists(FirstWord(text));
    command = AfterFirstWord(text);
  } else {
    size_t equals = text.find("==");
    if (equals == text.npos) return Fail(kSyntaxErrorMessage);
    std::string_view left = TrimRight(text.substr(0, equals));
    std::string_view after = SkipBlanks(text.substr(equals + 2));
    std::string_view right = FirstWord(after);
    if (left.empty() || right.empty() || left.find_first_of(" \t") != left.npos) {
      return Fail(kSyntaxErrorMessage);
    }
    // Case counts here, unlike in the keywords, and quotes are compared as ordinary characters.
    condition = left == right;
    command = AfterFirstWord(after);
  }
  if (command.empty()) return Fail(kSyntaxErrorMessage);
  // With NOT, a true condition equals negate and the command is skipped; without it, a false one
  // does.
  if (condition == negate) return 0;
  Execute(command, false);
  return status_;
}

// FOR %V IN (set) DO command: the command once for each item of the set, a wildcard
// item standing for the matching files.
int CommandRun::For(std::string_view rest) {
  std::string_view text = SkipBlanks(rest);
  std::string_view variable = FirstWord(text);
  if (variable.size() != 2 || variable[0] != '%') return Fail(kSyntaxErrorMessage);
  text = SkipBlanks(text.substr(variable.size()));
  if (!SameIgnoringCase(text.substr(0, 2), "IN")) return Fail(kSyntaxErrorMessage);
  text = SkipBlanks(text.substr(2));
  size_t close = text.find(')');
  if (text.empty() || text.front() != '(' || close == text.npos) return Fail(kSyntaxErrorMessage);
  std::string_view set = text.substr(1, close - 1);
  text = SkipBlanks(text.substr(close + 1));
  if (text.size() < 3 || !SameIgnoringCase(text.substr(0, 2), "DO") || !IsBlank(text[2])) {
    return Fail(kSyntaxErrorMessage);
  }
  std::string_view command = SkipBlanks(text.substr(3));
  if (command.empty()) return Fail(kSyntaxErrorMessage);
  if (inFor_) return Fail("FOR cannot be nested");

  std::vector<std::string> values;
  std::string item;
  // Wildcards are expanded before the first command runs, so files it creates or deletes do not
  // change the list. A pattern without matches adds nothing.
  auto addItem = [&] {
    if (item.empty()) return;
    NameParts parts = SplitName(item);
    if (!HasWildcard(parts.file)) {
      values.push_back(item);
    } else if (auto directory = DirectoryOf(parts.directory)) {
      for (const std::string& name : MatchingFiles(*directory, parts.file)) {
        // The directory part is put back as typed, since the matches are bare names.
        values.push_back(std::string(parts.directory) + name);
      }
    }
    item.clear();
  };
  for (char c : set) {
    if (IsBlank(c) || c == ',' || c == ';')
      addItem();
    else
      item += c;
  }
  // The last item has no separator after it.
  addItem();

  inFor_ = true;
  const unsigned transfersBefore = transfers_;
  // What the FOR returns when the set yields no values.
  status_ = 0;
  for (const std::string& value : values) {
    std::string line;
    for (size_t i = 0; i < command.size(); ++i) {
      // With %F as the variable and A.TXT as the value, "TYPE %F" becomes "TYPE A.TXT". The
      // letter's case must match.
      if (command.substr(i, 2) == variable) {
        line += value;
        ++i;
      } else {
        line += command[i];
      }
    }
    Execute(line, false);
    if (transfers_ != transfersBefore) break;  // GOTO or another batch file took over
  }
  inFor_ = false;
  return status_;
}

}  // namespace platform::interpreter
