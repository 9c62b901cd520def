/*
 * Recognises a lone help or version option and prints the answer, returning 0 or 1 for success or
 * failure.
 */
#include "platform/usage_query.h"

#include <cstdio>
#include <string>

#include "platform/program_version.h"

namespace platform {

UsageQuery ReadUsageQuery(int argc, const char* const* argv) {
  // An option beside other arguments is no query: --help followed by a file name makes argc 3.
  if (argc != 2 || argv[1] == nullptr) return UsageQuery::kNone;
  const std::string_view word = argv[1];
  if (word == "--help" || word == "-h") return UsageQuery::kHelp;
  if (word == "--version" || word == "-V") return UsageQuery::kVersion;
  return UsageQuery::kNone;
}

int AnswerUsageQuery(UsageQuery query, std::string_view program, std::string_view usage) {
  std::string text;
  if (query == UsageQuery::kVersion) {
    text = std::string(program) + " " + kProgramVersion + "\n";
  } else {
    text = std::string(usage);
  }
  const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
  // fwrite may only fill the buffer, so a full disk can first show in fflush.
  return written && std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace platform
