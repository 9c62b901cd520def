#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "getsys/session.h"

namespace lintel {

// How a format's name is found at the end of the drop-file path.
enum class NameMatch {
  kPathEnd,       // the path ends with the name
  kInLastTwelve,  // the name stands anywhere in the last 12 characters (DORINFOx.DEF)
};

// One drop-file format: the name the configuration chooses it by, its kind, its reader and
// writer, and the locations they report.
struct DropFileFormat {
  std::string_view name;
  NameMatch match;
  getsys::DropFileKind kind;
  void (*read)(getsys::Session&);
  void (*write)(getsys::Session&);  // nullptr: nothing is written back
  int16_t readerLocation;           // the drop file missing
  int16_t writerLocation;           // replacing the file; 0 where each record has its own
  // Lines 5 and 6 of the configuration give the port and node before the reader runs.
  bool portAndNodeFromConfiguration;
};

// Every format, in the order the path's end is tried.
std::span<const DropFileFormat> DropFileFormats();

// The format the (upper-cased) drop-file path chooses; nullptr when none does.
const DropFileFormat* DropFileFormatOfPath(std::string_view path);
// The format a reader set `dropFileKind` to; nullptr for kNoDropFile and unknown codes.
const DropFileFormat* DropFileFormatOfKind(int16_t kind);

}  // namespace lintel
