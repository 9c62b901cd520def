#pragma once

#include <string_view>

namespace platform {

// The only command lines that are the programs' own rather than the BBS's: `--help` or `-h`,
// `--version` or `-V`, each as the sole argument. Any other command line (these words among
// others, an unknown option, a configuration file named `--x`) is the BBS's and keeps its
// meaning.
enum class UsageQuery { kNone, kHelp, kVersion };

UsageQuery ReadUsageQuery(int argc, const char* const* argv);

// Writes the usage (help) or "<program> <version>" to standard output; the exit code is 0
// when that worked. Nothing else is run or written.
int AnswerUsageQuery(UsageQuery query, std::string_view program, std::string_view usage);

}  // namespace platform
