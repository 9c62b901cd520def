/*
 * Picks the reader for the session by the file name at the end of the configured drop file path
 * and runs it. Two formats need preparation first: USERINFO.DAT has its DOOR.SYS read before it,
 * and GTUSER.BBS gets port and node from the configuration. A path that fits no name, an empty one
 * included, shows a message and ends the program.
 */
#include "getsys/select_drop_file_reader.h"

#include <string>
#include <string_view>

#include "display/wait_seconds.h"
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
#include "platform/console/local_console.h"
#include "platform/message_log.h"
#include "platform/run_time_error.h"

namespace getsys {

namespace {

// The last `count` characters of `path` (all of it when shorter).
std::string_view LastCharacters(std::string_view path, size_t count) {
  // The result is a view into `path`, so the text behind it must outlive it.
  return path.size() > count ? path.substr(path.size() - count) : path;
}

// The comparison is case-sensitive, so the path must be in upper case to match. Only the ending
// counts, with no check for a directory separator before the name.
bool EndsWith(std::string_view path, std::string_view name) {
  return LastCharacters(path, name.size()) == name;
}

// Tells the sysop on the local console and in the log, where the configuration file and the path
// it gave are added. It waits before it ends the program, so the message stays on the screen for a
// while.
[[noreturn]] void ConfigurationError(Session& session) {
  platform::LocalConsole& console = session.io.console;
  console.Bell();
  console.SetColour(15, 0);
  console.NewLine();
  console.Print("Configuration error!  You must specify the path to one of the following:");
  console.NewLine();
  console.Print("USERS.SYS, PCBOARD.SYS, DOOR.SYS, CALLINFO.BBS, USERINFO.DAT,");
  console.NewLine();
  console.Print("DORINFOx.DEF, SFDOORS.DAT, GTUSER.BBS or TRIBBS.SYS");
  console.NewLine();
  platform::LogMessage(session.io.log, platform::LogLevel::kError,
                       "Configuration error!  You must specify the path to one of the following: "
                       "USERS.SYS, PCBOARD.SYS, DOOR.SYS, CALLINFO.BBS, USERINFO.DAT, "
                       "DORINFOx.DEF, SFDOORS.DAT, GTUSER.BBS or TRIBBS.SYS (" +
                           session.record.configFileName + " names \"" +
                           session.record.dropFilePath + "\")");
  display::WaitSeconds(session, 3);
  throw platform::ProgramExit{0};
}

// USERINFO.DAT comes with a DOOR.SYS in the same directory: that one is read first and
// USERINFO.DAT's lines overlay it.
void ReadUserinfoSession(Session& session) {
  // The caller has matched the ending "USERINFO.DAT", which is 12 characters, so the subtraction
  // cannot go below zero: C:\BBS\USERINFO.DAT becomes C:\BBS\DOOR.SYS.
  std::string userinfoPath = session.record.dropFilePath;
  session.record.dropFilePath = userinfoPath.substr(0, userinfoPath.size() - 12) + "DOOR.SYS";
  ReadDoorSys(session);
  // ReadUserinfoDat reads from dropFilePath, so the real path must be back before the call.
  session.record.dropFilePath = userinfoPath;
  ReadUserinfoDat(session);
}

void ReadGtuserSession(Session& session, const std::function<void()>& readGtuserConfigLines) {
  // The function may be empty, and calling an empty std::function would throw.
  if (readGtuserConfigLines) readGtuserConfigLines();
  // Whatever the configuration gave (or when it had no such lines), port and node are at least 1.
  SessionRecord& record = session.record;
  // A port of 0 or below becomes 1, and 2 stays 2. This comes before ReadGtuserBbs, which expects
  // port and node to be set.
  if (record.commPort < 1) record.commPort = 1;
  if (record.nodeNumber < 1) record.nodeNumber = 1;
  ReadGtuserBbs(session);
}

}  // namespace

void SelectDropFileReader(Session& session, const std::function<void()>& readGtuserConfigLines) {
  const std::string path = session.record.dropFilePath;
  if (EndsWith(path, "PCBOARD.SYS")) {
    ReadPcboardSys(session);
  } else if (EndsWith(path, "USERS.SYS")) {
    ReadUsersSys(session);
  } else if (EndsWith(path, "DOOR.SYS")) {
    ReadDoorSys(session);
  } else if (EndsWith(path, "CALLINFO.BBS")) {
    ReadCallinfoBbs(session);
  } else if (LastCharacters(path, 12).find("DORINFO") != std::string_view::npos) {
    // The name has a changing character, so it is searched for in the last 12 characters:
    // DORINFO1.DEF fills them exactly. A directory called DORINFO further to the left does not
    // match.
    ReadDorinfoDef(session);
  } else if (EndsWith(path, "SFDOORS.DAT")) {
    ReadSfdoorsDat(session);
  } else if (EndsWith(path, "USERINFO.DAT")) {
    ReadUserinfoSession(session);
  } else if (EndsWith(path, "GTUSER.BBS")) {
    ReadGtuserSession(session, readGtuserConfigLines);
  } else if (EndsWith(path, "TRIBBS.SYS")) {
    ReadTribbsSys(session);
  } else if (EndsWith(path, "DOOR32.SYS")) {
    // DOOR32.SYS does not end in "DOOR.SYS", so the earlier DOOR.SYS test does not take it.
    ReadDoor32Sys(session);
  } else {
    ConfigurationError(session);
  }
}

}  // namespace getsys
