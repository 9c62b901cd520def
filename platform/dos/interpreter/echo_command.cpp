/*
 * Shows or switches the echo state echoOn_, or prints the given text; the result is 0 in each
 * case.
 */
#include "platform/dos/interpreter/command_run.h"
#include "platform/dos/interpreter/command_words.h"

namespace platform::interpreter {

int CommandRun::Echo(std::string_view rest) {
  if (SkipBlanks(rest).empty()) {
    Say(echoOn_ ? "ECHO is on" : "ECHO is off");
    return 0;
  }
  // "ECHO." prints an empty line, "ECHO.TEXT" the text.
  if (rest.front() == '.') {
    Say(rest.substr(1));
    return 0;
  }
  std::string_view text = SkipBlanks(rest);
  // Trimmed for the comparison only, so printed text keeps its trailing blanks.
  const std::string word = UpperCase(TrimRight(text));
  if (word == "ON") {
    echoOn_ = true;
  } else if (word == "OFF") {
    echoOn_ = false;
  } else {
    Say(text);
  }
  return 0;
}

}  // namespace platform::interpreter
