/*
 * Splits names, matches them against wildcards and builds new names from templates, comparing
 * without regard to case. MatchingFiles runs Matches over one directory; ApplyTemplate can then
 * turn a matched name into the name of its copy.
 */
#include "platform/dos/interpreter/dos_wildcards.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

#include "platform/dos/interpreter/command_words.h"

namespace platform::interpreter {

NameParts SplitName(std::string_view name) {
  size_t cut = name.find_last_of("\\/");
  // Without a separator the cut falls on the colon: "C:A.BAT" gives "C:" and "A.BAT".
  if (cut == name.npos) cut = HasDriveLetter(name) ? 1 : name.npos;
  if (cut == name.npos) return {{}, name};
  return {name.substr(0, cut + 1), name.substr(cut + 1)};
}

bool Matches(std::string_view pattern, std::string_view name) {
  if (pattern == "*.*" || pattern == "*") return true;
  // A name without a dot can't meet the pattern's dot, so a final ".*" or "." is dropped:
  // "READ*.*" is matched as "READ*".
  if (name.find('.') == name.npos) {
    if (pattern.size() >= 2 && pattern.ends_with(".*"))
      pattern.remove_suffix(2);
    else if (pattern.ends_with('.'))
      pattern.remove_suffix(1);
  }
  size_t p = 0, n = 0, starP = pattern.npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (p < pattern.size() && (pattern[p] == '?' || Upper(pattern[p]) == Upper(name[n]))) {
      ++p;
      ++n;
    } else if (starP != pattern.npos) {
      // After a mismatch the latest star takes one more character and the rest is tried again.
      // "*B" on "ABB" first uses up the pattern at index 2 with a B left over, then restarts there
      // and matches.
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool MatchesEverything(std::string_view pattern) {
  return pattern == "*.*" || pattern == "*" || pattern == "????????.???";
}

std::string ApplyTemplate(std::string_view name, std::string_view pattern) {
  // A bare "*" has no extension part, so without this shortcut A.TXT would become A.
  if (MatchesEverything(pattern)) return std::string(name);
  auto split = [](std::string_view text) {
    size_t dot = text.rfind('.');
    if (dot == text.npos) return std::pair{text, std::string_view{}};
    return std::pair{text.substr(0, dot), text.substr(dot + 1)};
  };
  auto fill = [](std::string_view source, std::string_view pattern) {
    std::string out;
    for (size_t i = 0; i < pattern.size(); ++i) {
      if (pattern[i] == '*') {
        if (i < source.size()) out += source.substr(i);
        break;
      }
      if (pattern[i] != '?')
        out += pattern[i];
      else if (i < source.size())
        out += source[i];
    }
    return out;
  };
  auto [nameBase, nameExtension] = split(name);
  auto [patternBase, patternExtension] = split(pattern);
  std::string result = fill(nameBase, patternBase);
  std::string extension = fill(nameExtension, patternExtension);
  if (!extension.empty()) result += "." + extension;
  return result;
}

std::vector<std::string> MatchingFiles(const std::string& directory, std::string_view pattern) {
  std::vector<std::string> names;
  std::error_code error;
  // A directory that can't be opened yields no entries, and so an empty list.
  for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
    std::string name = entry.path().filename().string();
    if (name.starts_with('.') || !Matches(pattern, name)) continue;
    std::error_code kindError;
    if (entry.is_regular_file(kindError)) names.push_back(std::move(name));
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace platform::interpreter
