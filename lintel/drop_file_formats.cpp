/*
 * Holds one constant table that ties each drop-file name to its kind, parser, builder, reader,
 * writer, check and error locations, and finds rows in it. The same table serves both ends of a
 * call: a path picks the row by its ending, and the kind a reader leaves in the session record
 * picks it again when the file is written back. Both lookups scan from the top and return a
 * pointer into the table, or nullptr when nothing fits. USERINFO.DAT alone has its reader here,
 * because it needs two files read in a fixed order.
 */
#include "lintel/drop_file_formats.h"

#include <array>
#include <string>

#include "getsys/callinfo_bbs_format.h"
#include "getsys/door32_sys_format.h"
#include "getsys/door_sys_format.h"
#include "getsys/dorinfo_def_format.h"
#include "getsys/gtuser_bbs_format.h"
#include "getsys/pcboard_sys_format.h"
#include "getsys/read_callinfo_bbs.h"
#include "getsys/read_door32_sys.h"
#include "getsys/read_door_sys.h"
#include "getsys/read_dorinfo_def.h"
#include "getsys/read_gtuser_bbs.h"
#include "getsys/read_sfdoors_dat.h"
#include "getsys/read_tribbs_sys.h"
#include "getsys/read_userinfo_dat.h"
#include "getsys/sfdoors_dat_format.h"
#include "getsys/tribbs_sys_format.h"
#include "getsys/userinfo_dat_format.h"
#include "getsys/users_sys_format.h"
#include "lintel/check_drop_file.h"
#include "lintel/door32_line.h"
#include "lintel/pcboard_drop_files.h"
#include "platform/locations.h"
#include "putsys/write_callinfo_bbs.h"
#include "putsys/write_door32_sys.h"
#include "putsys/write_door_sys.h"
#include "putsys/write_dorinfo_def.h"
#include "putsys/write_sfdoors_dat.h"
#include "putsys/write_tribbs_sys.h"
#include "putsys/write_userinfo_dat.h"

namespace lintel {

namespace {

namespace location = platform::location;
using getsys::Session;

// USERINFO.DAT comes with a DOOR.SYS in the same directory: that one is read first and
// USERINFO.DAT's lines overlay it.
void ReadUserinfoSession(Session& session) {
  // Keeps the configured path, because the DOOR.SYS pass overwrites dropFilePath and the second
  // pass needs it again.
  std::string userinfoPath = session.record.dropFilePath;
  // "USERINFO.DAT" has 12 characters, so cutting 12 leaves the directory with its separator:
  // "C:\BBS\USERINFO.DAT" (19) keeps "C:\BBS\" (7) and becomes "C:\BBS\DOOR.SYS". This relies on
  // the path ending with that name, as the table's match ensures.
  session.record.dropFilePath = userinfoPath.substr(0, userinfoPath.size() - 12) + "DOOR.SYS";
  session.record.dropFileKind = getsys::kDoorSys;
  // The table row says kNone since one check before the reader could not cover two files; each is
  // checked here just before its own read and reported at its own location.
  CheckDropFile(session, DropFileCheck::kText, session.record.dropFilePath,
                location::kDoorSysReader);
  getsys::ReadDoorSys(session);
  // Path and kind go back to USERINFO.DAT before its read. The kind must stay that way afterwards:
  // the write-back looks up the writer by it, and kDoorSys would select the DOOR.SYS writer
  // instead.
  session.record.dropFilePath = userinfoPath;
  session.record.dropFileKind = getsys::kUserinfoDat;
  CheckDropFile(session, DropFileCheck::kText, userinfoPath, location::kUserinfoDatReader);
  getsys::ReadUserinfoDat(session);
}

// clang-format off
constexpr std::array kFormats = {
  // name, match, kind; parse, build; reader, writer; check, locations; port and node from
  // the configuration, the line
  DropFileFormat{"PCBOARD.SYS", NameMatch::kPathEnd, getsys::kPcboardSys,
                 getsys::ParsePcboardSys, getsys::BuildPcboardSys,
                 ReadPcboardSysSession, WritePcboardSysSession,
                 DropFileCheck::kExists, location::kPcboardSysReader, 0,
                 false, nullptr},
  DropFileFormat{"USERS.SYS", NameMatch::kPathEnd, getsys::kUsersSys,
                 getsys::ParseUsersSys, nullptr,
                 ReadUsersSysSession, WriteUsersSysSession,
                 DropFileCheck::kNone, location::kUsersSysReadOpen, 0,
                 false, nullptr},
  DropFileFormat{"DOOR.SYS", NameMatch::kPathEnd, getsys::kDoorSys,
                 getsys::ParseDoorSys, getsys::BuildDoorSys,
                 getsys::ReadDoorSys, putsys::WriteDoorSys,
                 DropFileCheck::kText, location::kDoorSysReader, location::kDoorSysWriter,
                 false, nullptr},
  DropFileFormat{"CALLINFO.BBS", NameMatch::kPathEnd, getsys::kCallinfoBbs,
                 getsys::ParseCallinfoBbs, getsys::BuildCallinfoBbs,
                 getsys::ReadCallinfoBbs, putsys::WriteCallinfoBbs,
                 DropFileCheck::kText, location::kCallinfoBbsReader, location::kCallinfoBbsWriter,
                 false, nullptr},
  DropFileFormat{"DORINFO", NameMatch::kInLastTwelve, getsys::kDorinfoDef,
                 getsys::ParseDorinfoDef, getsys::BuildDorinfoDef,
                 getsys::ReadDorinfoDef, putsys::WriteDorinfoDef,
                 DropFileCheck::kText, location::kDorinfoDefReader, location::kDorinfoDefWriter,
                 false, nullptr},
  DropFileFormat{"SFDOORS.DAT", NameMatch::kPathEnd, getsys::kSfdoorsDat,
                 getsys::ParseSfdoorsDat, getsys::BuildSfdoorsDat,
                 getsys::ReadSfdoorsDat, putsys::WriteSfdoorsDat,
                 DropFileCheck::kText, location::kSfdoorsDatReader, location::kSfdoorsDatWriter,
                 false, nullptr},
  DropFileFormat{"USERINFO.DAT", NameMatch::kPathEnd, getsys::kUserinfoDat,
                 getsys::ParseUserinfoDat, getsys::BuildUserinfoDat,
                 ReadUserinfoSession, putsys::WriteUserinfoDat,
                 DropFileCheck::kNone, location::kUserinfoDatReader, location::kUserinfoDatWriter,
                 false, nullptr},
  DropFileFormat{"GTUSER.BBS", NameMatch::kPathEnd, getsys::kGtuserBbs,
                 getsys::ParseGtuserBbs, nullptr,
                 getsys::ReadGtuserBbs, nullptr,
                 DropFileCheck::kText, location::kGtuserBbsReader, 0,
                 true, nullptr},
  DropFileFormat{"TRIBBS.SYS", NameMatch::kPathEnd, getsys::kTribbsSys,
                 getsys::ParseTribbsSys, getsys::BuildTribbsSys,
                 getsys::ReadTribbsSys, putsys::WriteTribbsSys,
                 DropFileCheck::kText, location::kTribbsSysReader, location::kTribbsSysWriter,
                 false, nullptr},
  DropFileFormat{"DOOR32.SYS", NameMatch::kPathEnd, getsys::kDoor32Sys,
                 getsys::ParseDoor32Sys, getsys::BuildDoor32Sys,
                 getsys::ReadDoor32Sys, putsys::WriteDoor32Sys,
                 DropFileCheck::kText, location::kDoor32SysReader, location::kDoor32SysWriter,
                 false, SetUpDoor32Line},
};
// clang-format on

// The last `count` characters of `path` (all of it when shorter).
std::string_view LastCharacters(std::string_view path, size_t count) {
  // The size test must come first: the lengths are unsigned, so 8 - 12 would wrap to a huge start
  // position and substr would throw. The result is a view into the caller's characters, valid only
  // as long as they are.
  return path.size() > count ? path.substr(path.size() - count) : path;
}

// Compares case-sensitively against upper-case names, so the path must already be upper-cased. A
// path shorter than the name simply fails to match.
bool Chooses(const DropFileFormat& format, std::string_view path) {
  switch (format.match) {
    case NameMatch::kPathEnd:
      return LastCharacters(path, format.name.size()) == format.name;
    case NameMatch::kInLastTwelve:
      // "DORINFO1.DEF" is exactly 12 characters, so the window covers the file name whatever its
      // digit. A directory of that name stays outside: for "C:\DORINFO\DOOR.SYS" the window is
      // "NFO\DOOR.SYS".
      return LastCharacters(path, 12).find(format.name) != std::string_view::npos;
  }
  // Reached only by a value outside the enumerators, which then chooses nothing.
  return false;
}

}  // namespace

// The span refers to the constant table itself, which lives as long as the program, so callers may
// keep it or pointers into it.
std::span<const DropFileFormat> DropFileFormats() {
  return kFormats;
}

// The first matching row wins, so table order decides if a new name could overlap an existing one.
// An empty path matches no row.
const DropFileFormat* DropFileFormatOfPath(std::string_view path) {
  for (const DropFileFormat& format : kFormats) {
    if (Chooses(format, path)) return &format;
  }
  return nullptr;
}

// EndSession relies on nullptr here to show its write error screen. A row that is found may still
// have a null writer, as GTUSER.BBS does, so callers must test that separately.
const DropFileFormat* DropFileFormatOfKind(int16_t kind) {
  for (const DropFileFormat& format : kFormats) {
    if (format.kind == kind) return &format;
  }
  return nullptr;
}

}  // namespace lintel
