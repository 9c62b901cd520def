#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace testsupport {

// A fresh directory under $TMPDIR (or /tmp) for one test, removed with all it holds when the
// object goes, unless LINTEL_KEEP_TEST_DIRS is set (to look at what a failing test left).
// Relative paths given to the helpers stay inside it.
class TempDirectory {
 public:
  explicit TempDirectory(std::string_view prefix = "lintel-test");
  ~TempDirectory();
  TempDirectory(const TempDirectory&) = delete;
  TempDirectory& operator=(const TempDirectory&) = delete;

  // As a string, so tests can build host paths and settings from it directly.
  const std::string& Path() const { return path_; }
  // Path() / relativePath.
  std::filesystem::path PathOf(std::string_view relativePath) const;

  // Writes `bytes` as the whole file, creating the directories above it.
  void WriteFile(std::string_view relativePath, std::string_view bytes) const;
  void MakeDirectory(std::string_view relativePath) const;
  // The file's bytes, or nothing when it cannot be read.
  std::optional<std::string> ReadFile(std::string_view relativePath) const;
  bool Exists(std::string_view relativePath) const;

 private:
  std::string path_;
};

}  // namespace testsupport
