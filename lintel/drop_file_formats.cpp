#include "lintel/drop_file_formats.h"

#include <array>
#include <string>

#include "getsys/read_callinfo_bbs.h"
#include "getsys/read_door32_sys.h"
#include "getsys/read_door_sys.h"
#include "getsys/read_dorinfo_def.h"
#include "getsys/read_gtuser_bbs.h"
#include "getsys/read_pcboard_sys.h"
#include "getsys/read_sfdoors_dat.h"
#include "getsys/read_tribbs_sys.h"
#include "getsys/read_userinfo_dat.h"
#include "getsys/read_users_sys.h"
#include "platform/locations.h"
#include "putsys/write_callinfo_bbs.h"
#include "putsys/write_door32_sys.h"
#include "putsys/write_door_sys.h"
#include "putsys/write_dorinfo_def.h"
#include "putsys/write_pcboard_sys.h"
#include "putsys/write_sfdoors_dat.h"
#include "putsys/write_tribbs_sys.h"
#include "putsys/write_userinfo_dat.h"
#include "putsys/write_users_sys.h"

namespace lintel {

namespace {

namespace location = platform::location;
using getsys::Session;

// USERINFO.DAT comes with a DOOR.SYS in the same directory: that one is read first and
// USERINFO.DAT's lines overlay it.
void ReadUserinfoSession(Session& session) {
  std::string userinfoPath = session.record.dropFilePath;
  session.record.dropFilePath = userinfoPath.substr(0, userinfoPath.size() - 12) + "DOOR.SYS";
  getsys::ReadDoorSys(session);
  session.record.dropFilePath = userinfoPath;
  getsys::ReadUserinfoDat(session);
}

// clang-format off
constexpr std::array kFormats = {
  DropFileFormat{"PCBOARD.SYS", NameMatch::kPathEnd, getsys::kPcboardSys, getsys::ReadPcboardSys,
                 putsys::WritePcboardSys, location::kPcboardSysReader, 0, false},
  DropFileFormat{"USERS.SYS", NameMatch::kPathEnd, getsys::kUsersSys, getsys::ReadUsersSys,
                 putsys::WriteUsersSys, location::kUsersSysReadOpen, 0, false},
  DropFileFormat{"DOOR.SYS", NameMatch::kPathEnd, getsys::kDoorSys, getsys::ReadDoorSys,
                 putsys::WriteDoorSys, location::kDoorSysReader, location::kDoorSysWriter, false},
  DropFileFormat{"CALLINFO.BBS", NameMatch::kPathEnd, getsys::kCallinfoBbs,
                 getsys::ReadCallinfoBbs, putsys::WriteCallinfoBbs, location::kCallinfoBbsReader,
                 location::kCallinfoBbsWriter, false},
  DropFileFormat{"DORINFO", NameMatch::kInLastTwelve, getsys::kDorinfoDef, getsys::ReadDorinfoDef,
                 putsys::WriteDorinfoDef, location::kDorinfoDefReader,
                 location::kDorinfoDefWriter, false},
  DropFileFormat{"SFDOORS.DAT", NameMatch::kPathEnd, getsys::kSfdoorsDat, getsys::ReadSfdoorsDat,
                 putsys::WriteSfdoorsDat, location::kSfdoorsDatReader,
                 location::kSfdoorsDatWriter, false},
  DropFileFormat{"USERINFO.DAT", NameMatch::kPathEnd, getsys::kUserinfoDat, ReadUserinfoSession,
                 putsys::WriteUserinfoDat, location::kUserinfoDatReader,
                 location::kUserinfoDatWriter, false},
  DropFileFormat{"GTUSER.BBS", NameMatch::kPathEnd, getsys::kGtuserBbs, getsys::ReadGtuserBbs,
                 nullptr, location::kGtuserBbsReader, 0, true},
  DropFileFormat{"TRIBBS.SYS", NameMatch::kPathEnd, getsys::kTribbsSys, getsys::ReadTribbsSys,
                 putsys::WriteTribbsSys, location::kTribbsSysReader, location::kTribbsSysWriter,
                 false},
  DropFileFormat{"DOOR32.SYS", NameMatch::kPathEnd, getsys::kDoor32Sys, getsys::ReadDoor32Sys,
                 putsys::WriteDoor32Sys, location::kDoor32SysReader, location::kDoor32SysWriter,
                 false},
};
// clang-format on

// The last `count` characters of `path` (all of it when shorter).
std::string_view LastCharacters(std::string_view path, size_t count) {
  return path.size() > count ? path.substr(path.size() - count) : path;
}

bool Chooses(const DropFileFormat& format, std::string_view path) {
  switch (format.match) {
    case NameMatch::kPathEnd:
      return LastCharacters(path, format.name.size()) == format.name;
    case NameMatch::kInLastTwelve:
      return LastCharacters(path, 12).find(format.name) != std::string_view::npos;
  }
  return false;
}

}  // namespace

std::span<const DropFileFormat> DropFileFormats() {
  return kFormats;
}

const DropFileFormat* DropFileFormatOfPath(std::string_view path) {
  for (const DropFileFormat& format : kFormats) {
    if (Chooses(format, path)) return &format;
  }
  return nullptr;
}

const DropFileFormat* DropFileFormatOfKind(int16_t kind) {
  for (const DropFileFormat& format : kFormats) {
    if (format.kind == kind) return &format;
  }
  return nullptr;
}

}  // namespace lintel
