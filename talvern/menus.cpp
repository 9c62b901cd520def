/*
 * Draws the door's menu, reads an answer and hands it to the matching action, over and over until
 * the call ends. The presentation picks the screen files and prompts and is passed on to most
 * actions. Answers travel through session.record.inputText, which InputLine fills, and are
 * upper-cased before they are compared.
 */
#include "talvern/menus.h"

#include <string>

#include "display/write_text.h"
#include "getsys/drop_file_helpers.h"
#include "lintel/input_line.h"
#include "lintel/show_text_file.h"
#include "platform/console/local_console.h"
#include "platform/dos/command_interpreter.h"
#include "talvern/banner.h"
#include "talvern/closing_screens.h"
#include "talvern/event_list.h"

namespace talvern {

namespace {

constexpr const char* kAnswerPrompt = "YOUR ANSWER =====> ";

void DrawMenu(getsys::Session& session, Presentation presentation) {
  if (presentation == Presentation::Rip) {
    std::string clear = "CLEARIT.RIP";
    lintel::ShowTextFile(session, clear, 0, 1);
    std::string screenFile = "TALVERN.RIP";
    lintel::ShowTextFile(session, screenFile, 0, 1);
    // The sysop sees the text menu while the caller sees the RIP one.
    platform::LocalConsole& console = session.io.console;
    console.SetTextWindow(1, 23);
    console.ClearWindow();
    session.io.commands.Run("TYPE TALVERN.BBS");
    // The version and credit lines below are drawn for the text menus only.
    return;
  }
  display::ClearScreen(session);
  std::string screenFile = presentation == Presentation::Ansi ? "talvern.bbs" : "TALVERN.ASC";
  lintel::SendScreenFile(session, screenFile, 0, 0);
  WriteDoorText(session, kDoorVersion, 10, 0, 0, 6);
  WriteDoorText(session, kCreditLine, 14, 0, 0, 8);
}

std::string AskForAnswer(getsys::Session& session, Presentation presentation) {
  const bool rip = presentation == Presentation::Rip;
  // RIP callers get an empty prompt here, unlike in WaitForC, which shows the prompt text to
  // everyone.
  lintel::InputLine(session, 0, 120, 3, 0, 1, rip ? "" : kAnswerPrompt, rip ? 0 : 11, 0, 21, 4, 1);
  return getsys::UpperCase(session.record.inputText);
}

void Help(getsys::Session& session, Presentation presentation) {
  display::ClearScreen(session);
  if (presentation == Presentation::Rip) {
    std::string help = "HELPR.DAT";
    lintel::ShowTextFile(session, help, 0, 1);
    // Without this wait RunMenus would redraw the menu over the help at once.
    WaitForC(session);
    return;
  }
  std::string help = presentation == Presentation::Ansi ? "HELP.DAT" : "HELPA.DAT";
  lintel::SendScreenFile(session, help, 1, 1);
}

}  // namespace

bool MenuAccepts(Presentation presentation, std::string_view answer) {
  // The whole answer must match, so "AV" is refused, while a bare Enter is accepted and just
  // redraws the menu.
  if (answer == "A" || answer == "V" || answer == "H" || answer == "Q" || answer.empty() ||
      answer == "1") {
    return true;
  }
  // With ANSI a P only repeats the prompt; elsewhere it is accepted, matches no action in RunMenus
  // and so redraws the menu.
  return answer == "P" && presentation != Presentation::Ansi;
}

void WaitForC(getsys::Session& session) {
  do {
    lintel::InputLine(session, 0, 120, 3, 0, 1, kAnswerPrompt, 0, 0, 21, 4, 1);
  } while (getsys::UpperCase(session.record.inputText) != "C");
}

void RunMenus(getsys::Session& session, Presentation presentation) {
  for (;;) {
    DrawMenu(session, presentation);
    std::string answer;
    do {
      // A refused answer asks again without redrawing the screen.
      answer = AskForAnswer(session, presentation);
    } while (!MenuAccepts(presentation, answer));

    if (answer == "A") {
      AddToEventList(session, presentation);
    } else if (answer == "V") {
      ViewEventList(session, presentation);
    } else if (answer == "H") {
      Help(session, presentation);
    } else if (answer == "Q") {
      // The loop has no exit of its own, so leaving it depends on Quit not returning.
      Quit(session, presentation);
    } else if (answer == "1") {
      RunSysopBatch(session);
      // From here on the loop draws the ANSI menu, whichever one the caller began with, and P is
      // no longer accepted.
      presentation = Presentation::Ansi;
    }
    // "", "P" and every action but Q come back to a redraw.
  }
}

}  // namespace talvern
