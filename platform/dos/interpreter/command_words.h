#pragma once

#include <string>
#include <string_view>
#include <vector>

// How the interpreter reads the words of a command line.
namespace platform::interpreter {

// Blanks and tabs separate words; nothing else does.
bool IsBlank(char c);
std::string_view SkipBlanks(std::string_view text);
std::string_view TrimRight(std::string_view text);
std::string_view FirstWord(std::string_view text);
// The text after the first word, its leading blanks removed.
std::string_view AfterFirstWord(std::string_view text);

char Upper(char c);
std::string UpperCase(std::string_view text);
bool SameIgnoringCase(std::string_view a, std::string_view b);

bool HasDriveLetter(std::string_view name);
bool HasWildcard(std::string_view name);

// A DOS switch such as /V or /Y; a longer word starting with "/" is a host path.
bool IsSwitch(std::string_view word);

// The words of a command line; ";", "&&", "$(", quotes and backquotes stay plain text.
std::vector<std::string> SplitWords(std::string_view commandLine);
std::vector<std::string> WordsWithoutSwitches(std::string_view text);

}  // namespace platform::interpreter
