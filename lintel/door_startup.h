#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "getsys/session.h"

namespace lintel {

// What the door reads from its command line (taken in upper case).
struct CommandLine {
  std::string text;            // the whole line, upper-cased
  std::string configFileName;  // the first word
  bool local = false;          // "LOCAL" anywhere
  int16_t useFossil = 0;       // "/FD" anywhere
  int16_t irqNumber = 0;       // "/n", "*" or "%IRQ%"
};
CommandLine ParseCommandLine(std::string_view argumentText, const getsys::Session& session);

// Line 1 of the configuration file: "%PCBDRIVE%", "%PCBDIR%", "%PCBNODE%" and "%WCNODEID%"
// replaced, in that order, each at its first occurrence, by the environment's value.
std::string ExpandEnvironmentTokens(std::string text, const getsys::Session& session);

// Turns the situation the BBS left (command line, configuration file, drop file, environment,
// the caller's line) into a ready session; every failure ends the program from inside.
void DoorStartup(getsys::Session& session, std::string_view argumentText);

}  // namespace lintel
