#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/unique_fd.h"

namespace testsupport {

// The writes into directories from construction on, by inotify: each file closed after
// writing or renamed into place is one write, so a file written twice with the same bytes
// counts twice.
class FileWrites {
 public:
  explicit FileWrites(const std::vector<std::string>& directories);
  explicit FileWrites(const std::string& directory)
      : FileWrites(std::vector<std::string>{directory}) {}
  FileWrites(const FileWrites&) = delete;
  FileWrites& operator=(const FileWrites&) = delete;

  // How often a file named `name` was written, in any of the directories.
  int Of(std::string_view name);
  // Host path -> how often it was written; files that are gone again (a writer's temporary
  // file) are left out.
  std::map<std::string, int> Counts();
  // Every write in order: "written NAME" (closed after writing) or "moved NAME" (renamed into
  // place).
  std::vector<std::string> Events();

 private:
  struct Write {
    std::string directory;
    std::string name;
    bool moved = false;
  };
  void Take();

  platform::UniqueFd fd_;
  std::map<int, std::string> directories_;
  std::vector<Write> writes_;
};

}  // namespace testsupport
