#pragma once

#include <string>
#include <string_view>
#include <vector>

// DOS names against host files: wildcards, rename templates, a name's directory part.
namespace platform::interpreter {

// A name split where its last component starts: the directory part keeps its separator.
struct NameParts {
  std::string_view directory;  // as written: "", "C:", "\", "C:\WC30\"
  std::string_view file;       // "*.BAT", "TALVERN.BAT", ""
};

NameParts SplitName(std::string_view name);

// Wildcard matching any case: "*" any run, "?" one character. As in DOS, "NAME.*" also
// matches a name without an extension and "NAME." only such names.
bool Matches(std::string_view pattern, std::string_view name);

// "*.*", "*" and "????????.???": DEL asks before it deletes them.
bool MatchesEverything(std::string_view pattern);

// A DOS rename template ("*.BAK", "??X.*") applied to `name`.
std::string ApplyTemplate(std::string_view name, std::string_view pattern);

// The regular files of `directory` that match `pattern`, in name order. Hidden host files
// (".profile") are not DOS files and never match.
std::vector<std::string> MatchingFiles(const std::string& directory, std::string_view pattern);

}  // namespace platform::interpreter
