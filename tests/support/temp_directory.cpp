/*
 * Gives a test its own directory and keeps file access by relative path within it. The constructor
 * creates the directory and the destructor removes it, with path_ as the shared state: left empty
 * when creation fails, it tells the destructor there is nothing to remove. The file helpers
 * resolve their argument through PathOf, and writing or making directories reports trouble as a
 * test failure instead of throwing.
 */
#include "tests/support/temp_directory.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

namespace testsupport {

namespace {

namespace fs = std::filesystem;

// A test may take permissions away to provoke "permission denied"; give them back so
// everything can be removed.
void RestoreOwnerAccess(const fs::path& directory) {
  std::error_code error;
  // Comes before the listing, which needs read and search permission on the directory itself.
  fs::permissions(directory, fs::perms::owner_all, fs::perm_options::add, error);
  for (fs::directory_iterator it(directory, error), end; !error && it != end; it.increment(error)) {
    // Links are not followed, so directories outside the tree keep their permissions.
    if (it->is_directory(error) && !it->is_symlink(error)) RestoreOwnerAccess(it->path());
  }
}

}  // namespace

TempDirectory::TempDirectory(std::string_view prefix) {
  const char* base = std::getenv("TMPDIR");
  fs::path root = (base != nullptr && *base != '\0') ? fs::path(base) : fs::path("/tmp");
  std::string pattern = (root / (std::string(prefix) + "-XXXXXX")).string();
  // mkdtemp replaces the X's in place, so pattern holds the real name afterwards.
  if (mkdtemp(pattern.data()) == nullptr) {
    ADD_FAILURE() << "mkdtemp " << pattern << ": " << std::strerror(errno);
    return;
  }
  path_ = pattern;
}

TempDirectory::~TempDirectory() {
  if (path_.empty()) return;
  if (std::getenv("LINTEL_KEEP_TEST_DIRS") != nullptr) return;
  RestoreOwnerAccess(path_);
  std::error_code error;
  fs::remove_all(path_, error);
}

fs::path TempDirectory::PathOf(std::string_view relativePath) const {
  fs::path relative(relativePath);
  bool escapes = relative.is_absolute();
  // Compared by whole component: "a/../b" is refused though it would stay inside, while "a..b"
  // passes.
  for (const auto& part : relative) escapes = escapes || part == "..";
  if (escapes) {
    ADD_FAILURE() << "not a path inside the test directory: " << relativePath;
    // Still a path under the directory, so a caller that carries on after the failure touches
    // nothing elsewhere.
    return fs::path(path_) / "outside";
  }
  return fs::path(path_) / relative;
}

void TempDirectory::WriteFile(std::string_view relativePath, std::string_view bytes) const {
  fs::path file = PathOf(relativePath);
  std::error_code error;
  fs::create_directories(file.parent_path(), error);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffer, so a late write error also shows in the check below.
  out.close();
  if (!out) ADD_FAILURE() << "cannot write " << file;
}

void TempDirectory::MakeDirectory(std::string_view relativePath) const {
  std::error_code error;
  fs::create_directories(PathOf(relativePath), error);
  if (error) ADD_FAILURE() << "cannot make " << PathOf(relativePath) << ": " << error.message();
}

std::optional<std::string> TempDirectory::ReadFile(std::string_view relativePath) const {
  fs::path file = PathOf(relativePath);
  std::error_code error;
  // Opening a directory as a stream can succeed on Linux, so it is ruled out first. An empty file
  // gives an empty string, not nullopt.
  if (fs::is_directory(file, error)) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

bool TempDirectory::Exists(std::string_view relativePath) const {
  std::error_code error;
  // The link itself is examined, so a dangling symlink counts as existing.
  return fs::exists(fs::symlink_status(PathOf(relativePath), error));
}

}  // namespace testsupport
