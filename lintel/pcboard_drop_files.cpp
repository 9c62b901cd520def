/*
 * Runs the PCBoard readers and writers, giving each call a fresh lock wait made from the session.
 * Three of the four only forward; the USERS.SYS reader also turns one kind of failure, a
 * PCBOARD.SYS that is too short, into a message and a program exit.
 */
#include "lintel/pcboard_drop_files.h"

#include "display/session_lock_wait.h"
#include "display/wait_seconds.h"
#include "getsys/read_pcboard_sys.h"
#include "getsys/read_users_sys.h"
#include "platform/console/local_console.h"
#include "platform/message_log.h"
#include "platform/run_time_error.h"
#include "putsys/write_pcboard_sys.h"
#include "putsys/write_users_sys.h"

namespace lintel {

void ReadPcboardSysSession(getsys::Session& session) {
  getsys::ReadPcboardSys(session, display::SessionLockWait(session));
}

void ReadUsersSysSession(getsys::Session& session) {
  try {
    getsys::ReadUsersSys(session, display::SessionLockWait(session));
  } catch (const getsys::PcboardSysTooShort& shortFile) {
    session.io.console.Bell();
    session.io.console.Print("Error reading PCBOARD.SYS");
    platform::LogMessage(
        session.io.log, platform::LogLevel::kError,
        "Error reading PCBOARD.SYS (" + shortFile.hostPath + ": shorter than one record)");
    session.io.console.NewLine();
    session.io.console.Paint();
    display::WaitSecondsOrKey(session, 4);
    // Thrown rather than returned, so the caller cannot go on with a session whose user record was
    // not read.
    throw platform::ProgramExit{0};
  }
}

void WritePcboardSysSession(getsys::Session& session) {
  putsys::WritePcboardSys(session, display::SessionLockWait(session));
}

void WriteUsersSysSession(getsys::Session& session) {
  putsys::WriteUsersSys(session, display::SessionLockWait(session));
}

}  // namespace lintel
