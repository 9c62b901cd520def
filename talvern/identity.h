#pragma once

#include <string>

namespace talvern {

// The door's name as the status line and the closing message show it (the trailing blank
// separates it from the version there).
inline constexpr const char* kDoorName = "TALVERN ";
inline constexpr const char* kDoorVersion = "Version 1.1";
// The door's credit notice, on the banner and in every menu.
inline constexpr const char* kCreditLine = "Event sign-up door for your BBS";

// The banner's name line: "Talvern Door Version 1.1" and its closing phrase.
inline std::string NameLine() {
  return std::string("Talvern Door ") + kDoorVersion + " by the Talvern team";
}

// The three ways the door presents itself, chosen once after the terminal probe.
enum class Presentation { Rip, Ansi, Plain };

}  // namespace talvern
