/*
 * Opens the caller's line and arms the handler for its loss. useFossil chooses between FOSSIL and
 * direct mode, and both go through one local wrapper, which shows a failed TCP connection to the
 * sysop before the error travels on. A FOSSIL driver that is not initialized is found by its
 * status value after the open.
 */
#include "lintel/open_line.h"

#include "display/wait_seconds.h"
#include "display/write_text.h"
#include "lintel/check_timeouts.h"
#include "lintel/end_session.h"
#include "platform/console/local_console.h"
#include "platform/environment.h"
#include "platform/line/serial_line.h"
#include "platform/line/tcp_connect.h"
#include "platform/locations.h"
#include "platform/message_log.h"
#include "platform/run_time_error.h"

namespace lintel {

namespace {

// The BBS's socket for a connect-back line could not be reached: the sysop reads where and
// why before the error screen, which then logs it.
void ShowConnectFailure(getsys::Session& session, const platform::RunTimeError& error) {
  const std::string setting =
      session.io.environment.GetOrEmpty("LINTEL_COM" + std::to_string(session.record.commPort));
  platform::LocalConsole& console = session.io.console;
  console.ClearAll();
  console.Bell();
  console.SetColour(12, 0);
  console.SetCursor(19, 1);
  const std::string reason = platform::TcpFailureText(error.code);
  // The screen gets at most 40 characters of the setting; the log line below keeps all of it.
  console.Print("Cannot connect to the BBS at " + setting.substr(0, 40) + ": " + reason);
  platform::LogMessage(session.io.log, platform::LogLevel::kError,
                       "Cannot connect to the BBS at " + setting + ": " + reason);
  display::WaitSecondsOrKey(session, 4);
}

// statusOrIrq is passed by reference: a FOSSIL open leaves its status there, a direct open takes
// the IRQ from it.
void CommOpen(getsys::Session& session, int16_t& statusOrIrq, int16_t fossilMode) {
  try {
    session.io.line.CommOpen(session.record.commPort, statusOrIrq, 0, 0, 0, 3, fossilMode);
  } catch (const platform::RunTimeError& error) {
    if (error.location == platform::location::kTcpConnect) ShowConnectFailure(session, error);
    throw;
  }
}

}  // namespace

void OpenCallerLine(getsys::Session& session) {
  getsys::SessionRecord& r = session.record;
  // The local screen draws a screen file's bytes while the line is still taking them.
  platform::LocalConsole& console = session.io.console;
  // Set before the open; console is held by reference and must outlive the line's use of this
  // callback.
  session.io.line.SetSendIdleWork([&console] { return console.DrawDueBytes(); });
  if (r.useFossil == 1) {
    CommOpen(session, r.fossilStatus, 1);
    if (r.fossilStatus != platform::kFossilSignature) {
      platform::LogMessage(
          session.io.log, platform::LogLevel::kError,
          "Fossil driver not initialized! (" + session.io.line.OpenFailure() + ")");
      display::ClearScreen(session);
      display::WriteText(
          session, "Fossil driver not initialized!",
          {.colour = 12, .blink = 1, .row = 10, .column = 1, .lineBreak = 1, .centre = 1});
      display::WaitSeconds(session, 5);
      EndSession(session, "Y");
    }
  } else {
    // A copy, so whatever the open writes back does not change irqNumber in the record.
    int16_t irq = r.irqNumber;
    CommOpen(session, irq, 0);
  }
}

void ArmCarrierNotification(getsys::Session& session) {
  // The handler keeps a reference to session, and it is in place before notifications are enabled
  // so that the first one finds it.
  session.carrierLossHandler = [&session] { HandleCarrierLoss(session); };
  session.io.line.EnableCarrierNotification(true);
}

}  // namespace lintel
