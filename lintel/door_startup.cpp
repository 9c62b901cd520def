/*
 * Brings a session from the raw command line to the point where the door can talk to its user.
 * DoorStartup parses the arguments, then fills the record either with fixed local values or from
 * the configuration file and the drop file reader it selects. The status line, the log's node
 * number and the sysop monitor follow, since they come after the record is filled. A local session
 * stops there, while a remote one goes on to open the caller's line and arm the carrier watch.
 * Much of this state lives in session.record, which later steps read back.
 */
#include "lintel/door_startup.h"

#include <optional>

#include "display/attributes.h"
#include "display/big_text.h"
#include "display/dos_version.h"
#include "display/status_line.h"
#include "display/wait_seconds.h"
#include "getsys/drop_file_helpers.h"
#include "lintel/select_drop_file_reader.h"
#include "lintel/end_session.h"
#include "lintel/held_send_check.h"
#include "lintel/kit_clock.h"
#include "lintel/local_hangup.h"
#include "lintel/open_line.h"
#include "lintel/session_error_trap.h"
#include "lintel/sysop_monitor_arming.h"
#include "platform/clock.h"
#include "platform/console/local_console.h"
#include "platform/dos/dos_file.h"
#include "platform/environment.h"
#include "platform/locations.h"
#include "platform/message_log.h"
#include "platform/run_time_error.h"

namespace lintel {

namespace {

void RequireDos3(getsys::Session& session) {
  int16_t major = 0;
  int16_t minor = 0;
  display::GetDosVersion(major, minor);
  // Version 3 or higher passes silently; anything lower is shown, logged and ends the session.
  if (major >= 3) return;
  platform::LocalConsole& console = session.io.console;
  console.Bell();
  console.ClearAll();
  console.NewLine();
  console.Print("This program requires the use of DOS 3.x and above!!");
  platform::LogMessage(session.io.log, platform::LogLevel::kError,
                       "This program requires the use of DOS 3.x and above!!");
  console.Bell();
  display::WaitSeconds(session, 3);
  EndSession(session, "N");
}

[[noreturn]] void NoConfigurationFile(getsys::Session& session) {
  platform::LocalConsole& console = session.io.console;
  console.ClearAll();
  console.Bell();
  display::BigText(session, "ERROR!", "#", 8, 20, display::MakeAttribute(31, 4));
  console.SetCursor(20, 20);
  console.SetColour(15, 0);
  console.Print("No Configuration file has been specified!");
  platform::LogMessage(session.io.log, platform::LogLevel::kError,
                       "No Configuration file has been specified!");
  display::WaitSeconds(session, 3);
  console.Paint();
  // Leaves by exception, so the stack unwinds through the callers; the screen is painted first
  // because nothing after this line runs.
  throw platform::ProgramExit{0};
}

// Fills in by hand what a drop file would otherwise supply. The speed text "LOCAL" matters beyond
// display: DoorStartup works out localMode again from connectSpeed, so another text there would
// turn this into a remote session.
void LocalSetUp(getsys::Session& session) {
  getsys::SessionRecord& r = session.record;
  r.userName = "SysOp";
  r.firstName = "SysOp";
  r.minutesAtStart = 999;
  r.timesOn = 1;
  r.bbsProgramName = "Local";
  r.commPort = 1;
  r.nodeNumber = 1;
  r.isSysop = 1;
  r.localMode = 1;
  r.displayOn = -1;
  r.ansiDetected = -1;
  r.ansiGraphics = -1;
  const platform::WallTime now = session.io.clock.Now();
  // Cuts HH:MM:SS down to HH:MM, the form handed to LogonMinuteOf.
  r.logonTimeText = platform::TimeText(now).substr(0, 5);
  r.logonMinute = getsys::LogonMinuteOf(r.logonTimeText, platform::location::kStartupNumber);
  const std::string date = platform::DateText(now);
  // Drops the hyphens and the century: 03-07-1999 becomes 030799.
  r.lastDateOn = date.substr(0, 2) + date.substr(3, 2) + date.substr(8, 2);
  r.connectSpeed = "LOCAL";
  r.portSpeed = "LOCAL";
}

// Each ReadLine takes the next line, so the order of these calls is the file's layout: drop file
// path, BBS program, sysop's first name, sysop's last name.
void ReadConfiguration(getsys::Session& session) {
  getsys::SessionRecord& r = session.record;
  platform::DosFile config =
      platform::DosFile::Open(session.io.paths, r.configFileName, platform::FileMode::Input,
                              platform::location::kConfigOpen);
  // Upper-casing comes before the expansion, so a token typed in small letters is still found,
  // while the text put in from the environment keeps its own case.
  r.dropFilePath = ExpandEnvironmentTokens(
      getsys::UpperCase(getsys::TrimBlanks(config.ReadLine(platform::location::kConfigLine))),
      session);
  r.bbsProgramName = getsys::TrimBlanks(config.ReadLine(platform::location::kConfigLine));
  r.sysopFirstName = getsys::TrimBlanks(config.ReadLine(platform::location::kConfigLine));
  r.sysopLastName = getsys::TrimBlanks(config.ReadLine(platform::location::kConfigLine));
  r.sysopFullName = r.sysopFirstName + " " + r.sysopLastName;

  // GTUSER.BBS has no port and node of its own: lines 5 and 6 of the configuration give them
  // (the reader choice raises both to at least 1).
  lintel::SelectDropFileReader(session, [&] {
    // The callback goes on reading where the four lines above stopped, so config must still be
    // open when the reader is selected. Each line is optional; a missing one leaves the record's
    // value alone.
    if (!config.AtEnd()) {
      r.commPortText = config.ReadLine(platform::location::kConfigGtuserLines);
      r.commPort = getsys::NumberToInt16(r.commPortText, platform::location::kConfigGtuserLines);
    }
    if (!config.AtEnd()) {
      r.nodeNumber = getsys::NumberToInt16(config.ReadLine(platform::location::kConfigGtuserLines),
                                           platform::location::kConfigGtuserLines);
    }
  });
}

}  // namespace

CommandLine ParseCommandLine(std::string_view argumentText, const getsys::Session& session) {
  CommandLine line;
  // Later searches look for capitals, so switches work in either case; the configuration file name
  // is upper-cased along with them.
  line.text = getsys::UpperCase(argumentText);
  const std::string& text = line.text;
  if (text.find('/') != std::string::npos || text.find('*') != std::string::npos) {
    std::string irqText;
    if (text.find("%IRQ%") != std::string::npos) {
      irqText = session.io.environment.GetOrEmpty("IRQ");
    } else if (size_t slash = text.find('/'); slash != std::string::npos) {
      // Takes the two characters after the first slash: "DOOR.CFG /15" gives "15". A "%IRQ%" in
      // the text wins over this and reads the environment instead.
      irqText = text.substr(slash + 1, 2);
    } else {
      irqText = text.substr(0, 2);
    }
    line.irqNumber = getsys::NumberToInt16(irqText, platform::location::kStartupNumber);
  }
  line.useFossil = text.find("/FD") != std::string::npos ? 1 : 0;
  line.local = text.find("LOCAL") != std::string::npos;
  // Without a blank the whole text is the name. Empty arguments give an empty name, which
  // DoorStartup answers with NoConfigurationFile unless the session is local.
  line.configFileName = getsys::TrimBlanks(text.substr(0, text.find(' ')));
  return line;
}

// Replaces the first occurrence of each known token. With PCBDRIVE set to C: and PCBDIR to \PCB,
// "%PCBDRIVE%%PCBDIR%\X" becomes "C:\PCB\X"; a variable that is not set makes its token vanish.
std::string ExpandEnvironmentTokens(std::string text, const getsys::Session& session) {
  for (const char* name : {"PCBDRIVE", "PCBDIR", "PCBNODE", "WCNODEID"}) {
    const std::string token = std::string("%") + name + "%";
    size_t at = text.find(token);
    if (at != std::string::npos) {
      text.replace(at, token.size(), session.io.environment.GetOrEmpty(name));
    }
  }
  return text;
}

void DoorStartup(getsys::Session& session, std::string_view argumentText) {
  SessionErrorTrap(session, [&] {
    getsys::SessionRecord& r = session.record;
    RequireDos3(session);
    r.sysopTimeAdjust = 0;
    r.crLf = "\r\n";
    r.escChar = "\x1b";
    r.doorStartMinute = platform::MinutesOfDay(session.io.clock.Now());
    r.lastKeySecond = SecondsSinceMidnight(session);
    r.cursorRow = 1;
    r.cursorCol = 1;

    const CommandLine line = ParseCommandLine(argumentText, session);
    session.commandLine = line.text;
    r.irqNumber = line.irqNumber;
    r.useFossil = line.useFossil;
    r.configFileName = line.configFileName;

    if (line.local) {
      LocalSetUp(session);
    } else {
      if (r.configFileName.empty()) NoConfigurationFile(session);
      ReadConfiguration(session);
    }

    // Derives a missing first name from the user name, so "Jane Doe" gives "Jane"; one already
    // supplied is kept.
    if (r.firstName.empty()) {
      size_t blank = r.userName.find(' ');
      if (blank != std::string::npos) r.firstName = r.userName.substr(0, blank);
    }
    // A drop file can also describe a local session, so the mode follows the speed text and not
    // just the LOCAL argument.
    r.localMode = r.connectSpeed == "LOCAL" ? 1 : 0;
    display::DrawStatusLine(session);
    if (session.io.log != nullptr) session.io.log->SetNode(r.nodeNumber);
    ArmSysopMonitor(session);
    // Replaces the starting position of row 1, column 1 with where the console cursor really
    // stands after the status line is drawn.
    r.cursorRow = static_cast<int16_t>(session.io.console.CursorRow());
    r.cursorCol = static_cast<int16_t>(session.io.console.CursorColumn());
    // A local session has no caller's line, so it must leave before the steps that open and watch
    // one.
    if (r.localMode != 0) {
      ArmLocalHangupEnd(session);
      return;
    }

    WatchHeldSends(session);
    OpenCallerLine(session);
    // Armed last, because there is no carrier to watch until the line is open.
    ArmCarrierNotification(session);
  });
}

}  // namespace lintel
