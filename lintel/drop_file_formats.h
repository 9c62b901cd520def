#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "getsys/session.h"

namespace lintel {

// How a format's name is found at the end of the drop-file path.
enum class NameMatch {
  kPathEnd,       // the path ends with the name
  kInLastTwelve,  // the name stands anywhere in the last 12 characters (DORINFOx.DEF)
};

// What the start-up makes sure of before the reader runs: an unreadable drop file is shown
// ("Error reading System File!!") and reported at the reader's location.
enum class DropFileCheck {
  kNone,    // the reader sees to it
  kExists,  // the file can be opened
  kText,    // the file can be opened and starts with a line of text
};

// Bytes of the drop file -> fields of the record; `file` is what a failure names.
using ParseDropFile = void (*)(std::string_view bytes, std::string_view file,
                               getsys::SessionRecord& record);
// The record -> bytes of the drop file.
using BuildDropFile = std::string (*)(const getsys::SessionRecord& record);

// One drop-file format: the name the configuration chooses it by, its kind, its parse and
// build, its reader (read the file, parse) and writer (build, write the file), and the
// locations they report. Readers and writers throw; the kit's error traps report.
struct DropFileFormat {
  std::string_view name;
  NameMatch match;
  getsys::DropFileKind kind;
  ParseDropFile parse;
  BuildDropFile build;  // nullptr: nothing is written back
  void (*read)(getsys::Session&);
  void (*write)(getsys::Session&);  // nullptr: nothing is written back
  DropFileCheck check;
  int16_t readerLocation;  // the drop file missing
  int16_t writerLocation;  // replacing the file; 0 where each record has its own
  // Lines 5 and 6 of the configuration give the port and node before the reader runs.
  bool portAndNodeFromConfiguration;
  // The kit's part once the record is read: DOOR32.SYS names the caller's line.
  void (*setUpLine)(getsys::Session&);
};

// Every format, in the order the path's end is tried.
std::span<const DropFileFormat> DropFileFormats();

// The format the (upper-cased) drop-file path chooses; nullptr when none does.
const DropFileFormat* DropFileFormatOfPath(std::string_view path);
// The format a reader set `dropFileKind` to; nullptr for kNoDropFile and unknown codes.
const DropFileFormat* DropFileFormatOfKind(int16_t kind);

}  // namespace lintel
