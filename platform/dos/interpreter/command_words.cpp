/*
 * Cuts command lines into words and tests single words for drive letters, wildcards and switches.
 * Word bounds rest on IsBlank throughout, so a change there reaches every splitter. The functions
 * that return a string_view hand back a window on the caller's text and copy nothing, so that text
 * must outlive the result.
 */
#include "platform/dos/interpreter/command_words.h"

#include <algorithm>
#include <cctype>

namespace platform::interpreter {

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

std::string_view SkipBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  return text;
}

std::string_view TrimRight(std::string_view text) {
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

std::string_view FirstWord(std::string_view text) {
  text = SkipBlanks(text);
  size_t end = 0;
  while (end < text.size() && !IsBlank(text[end])) ++end;
  return text.substr(0, end);
}

std::string_view AfterFirstWord(std::string_view text) {
  text = SkipBlanks(text);
  // The text already starts at the word, so the word's length is also the offset of what follows:
  // "COPY  A B" is cut at 4 and gives "A B".
  return SkipBlanks(text.substr(FirstWord(text).size()));
}

char Upper(char c) {
  // toupper is undefined for negative values other than EOF, which a plain char above 127 can
  // become.
  return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

std::string UpperCase(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = Upper(c);
  return upper;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  // Sizes are compared first because this form of std::equal would read past the end of a shorter
  // b.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return Upper(x) == Upper(y); });
}

bool HasDriveLetter(std::string_view name) {
  return name.size() >= 2 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':';
}

bool HasWildcard(std::string_view name) {
  return name.find_first_of("*?") != name.npos;
}

bool IsSwitch(std::string_view word) {
  if (word.size() == 3 && word[0] == '/' && word[1] == '-') word.remove_prefix(1);
  return word.size() == 2 && word[0] == '/' && std::isalpha(static_cast<unsigned char>(word[1]));
}

std::vector<std::string> SplitWords(std::string_view commandLine) {
  std::vector<std::string> words;
  std::string word;
  for (char c : commandLine) {
    if (IsBlank(c)) {
      if (!word.empty()) words.push_back(std::move(word));
      // A moved-from string has unspecified content, so it is emptied before the next word.
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

std::vector<std::string> WordsWithoutSwitches(std::string_view text) {
  std::vector<std::string> words = SplitWords(text);
  std::erase_if(words, [](const std::string& word) { return IsSwitch(word); });
  return words;
}

}  // namespace platform::interpreter
