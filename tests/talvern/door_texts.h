#pragma once

// What the end-to-end calls of TALVERN share: where the built door and the sample set-up are,
// the sped-up clock, and the door's own texts a caller's screen is searched for.
#include <filesystem>
#include <string>
#include <string_view>

namespace talverntest {

inline const std::string kDoorPath = LINTEL_BINARY_DIR "/bin/talvern";
inline const std::filesystem::path kSamples = std::filesystem::path(LINTEL_SOURCE_DIR) / "samples";

// Ten times the clock: the banner's 2, 3 and 5 seconds and the 10 seconds of the closing
// screens pass quickly, while the menu's 120-second input time-out still leaves 12 seconds.
inline constexpr const char* kFastClock = "+0 x10";

inline constexpr std::string_view kPrompt = "YOUR ANSWER =====> ";
// The tail that the ANSI and the plain form of the Enter prompt share.
inline constexpr std::string_view kEnterPrompt = ") to Continue";
inline constexpr std::string_view kAdded = "You have been added to our event!!!";
inline constexpr std::string_view kReload = "Please wait while Harbour Lights BBS reloads.";
inline constexpr std::string_view kAnsiMenuText = "\x1b[0;36mAdd me to tonight's event";
inline constexpr std::string_view kNotifyText = "The event runs at the BBS's maintenance hour.";
inline constexpr std::string_view kTimeOutText = "Keyboard timeout after 5.0 minutes . . .";
inline const std::string kJohnDoeLine = "VORDIX JOHN DOE" + std::string(13, ' ') + "/TALVERN";

}  // namespace talverntest
