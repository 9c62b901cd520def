#pragma once

// What the fuzz targets share: a fresh drive C: per input, the fuzz input cut into the files
// a parser reads, and the program's end caught as the tests catch it.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/run_time_error.h"
#include "tests/support/temp_directory.h"
#include "tests/support/test_services.h"

namespace fuzzing {

// Between the parts of an input that stand for several files.
inline constexpr std::string_view kPartSeparator = "\n####\n";

// The input cut at the first `count - 1` separators; missing parts are empty.
inline std::vector<std::string> SplitParts(const uint8_t* data, size_t size, size_t count) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> parts;
  while (parts.size() + 1 < count) {
    size_t cut = text.find(kPartSeparator);
    if (cut == text.npos) break;
    parts.emplace_back(text.substr(0, cut));
    text.remove_prefix(cut + kPartSeparator.size());
  }
  parts.emplace_back(text);
  parts.resize(count);
  return parts;
}

// A temporary directory that is drive C: and the current directory for one input (LINTEL.ERR
// is written there); removed with all it holds afterwards.
class FuzzDrive {
 public:
  FuzzDrive() {
    char buffer[4096];
    if (getcwd(buffer, sizeof buffer) != nullptr) oldDirectory_ = buffer;
    if (chdir(dir_.Path().c_str()) != 0) __builtin_trap();
  }
  ~FuzzDrive() {
    if (!oldDirectory_.empty() && chdir(oldDirectory_.c_str()) != 0) __builtin_trap();
  }
  FuzzDrive(const FuzzDrive&) = delete;
  FuzzDrive& operator=(const FuzzDrive&) = delete;

  const testsupport::TempDirectory& dir() const { return dir_; }
  std::map<std::string, std::string> Settings() const { return {{"LINTEL_DRIVE_C", dir_.Path()}}; }

 private:
  testsupport::TempDirectory dir_{"lintel-fuzz"};
  std::string oldDirectory_;
};

// Runs `body`; the program ending (through the error reporter or a reader's own end) is one
// of the expected outcomes, as in the tests.
inline void CatchingProgramExit(const std::function<void()>& body) {
  try {
    body();
  } catch (const platform::ProgramExit&) {
  }
}

}  // namespace fuzzing
