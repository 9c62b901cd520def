/*
 * Switches a terminal between the monitor's screen and a borrower's. Lend and TakeBack come in
 * pairs; lent_ keeps the destructor from leaving the second screen twice.
 */
#include "monitor/sysop_terminal.h"

#include "monitor/terminal_io.h"

namespace monitor {

namespace {

constexpr std::string_view kEnterScreen = "\x1b[?1049h";
// Colours and a hidden cursor would otherwise carry over.
constexpr std::string_view kLeaveScreen = "\x1b[0m\x1b[?25h\x1b[?1049l";

}  // namespace

SysopTerminal::SysopTerminal(int fd) : fd_(fd), mode_(fd), keys_(fd) {
  WriteAll(fd_, kEnterScreen);
}

SysopTerminal::~SysopTerminal() {
  if (!lent_) WriteAll(fd_, kLeaveScreen);
}

void SysopTerminal::Lend() {
  WriteAll(fd_, kLeaveScreen);
  keys_.SetPaused(true);
  lent_ = true;
}

void SysopTerminal::TakeBack() {
  keys_.SetPaused(false);
  WriteAll(fd_, kEnterScreen);
  lent_ = false;
}

}  // namespace monitor
