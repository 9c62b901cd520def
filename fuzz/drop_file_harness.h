#pragma once

// A drop-file reader fed the fuzz input as its drop file, chosen by its name as the door does.

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "lintel/select_drop_file_reader.h"

namespace fuzzing {

// `relativeName` is the drop file under C:\ ("DOOR.SYS", "PCB/PCBOARD.SYS"); `others` are
// further files the reader may read, by name and bytes.
inline void ReadFuzzedDropFile(
    std::string_view relativeName, std::string_view bytes,
    const std::vector<std::pair<std::string, std::string>>& others = {}) {
  FuzzDrive drive;
  testsupport::TestSession t(drive.Settings());
  drive.dir().WriteFile(relativeName, bytes);
  for (const auto& [name, text] : others) drive.dir().WriteFile(name, text);
  std::string dosName(relativeName);
  std::replace(dosName.begin(), dosName.end(), '/', '\\');
  t.session.record.dropFilePath = "C:\\" + dosName;
  CatchingProgramExit([&] { lintel::SelectDropFileReader(t.session, [] {}); });
}

}  // namespace fuzzing
