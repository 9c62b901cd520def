/*
 * Changes and shows the current drive and directory through paths_, the path state both methods
 * share. Refusals go through Fail; success returns 0.
 */
#include "platform/dos/interpreter/command_run.h"
#include "platform/dos/interpreter/command_words.h"
#include "platform/dos/interpreter/dos_messages.h"

// "C:" and CD/CHDIR.
namespace platform::interpreter {

int CommandRun::ChangeDrive(char letter) {
  letter = Upper(letter);
  if (!paths_.DriveRoot(letter)) return Fail(kInvalidDriveMessage);
  // Going on would change to the root, so "C:" typed in C:\WC30 would lose that directory.
  if (paths_.CurrentDrive() == letter) return 0;
  const std::string root{letter, ':', '\\'};
  if (!paths_.ChangeDirectory(root)) return Fail(kInvalidDriveMessage);
  return 0;
}

int CommandRun::ChangeDirectory(std::string_view rest) {
  std::string_view target = FirstWord(rest);
  if (target.empty()) {
    Say(paths_.CurrentDirectoryText());
    return 0;
  }
  if (BadDrive(target)) return Fail(kInvalidDriveMessage);
  // A bare drive only shows a directory and moves nowhere; for a drive that isn't current, its
  // root is shown.
  if (target.size() == 2 && HasDriveLetter(target)) {
    const char letter = Upper(target[0]);
    Say(paths_.CurrentDrive() == letter ? paths_.CurrentDirectoryText()
                                        : std::string{letter, ':', '\\'});
    return 0;
  }
  if (!paths_.ChangeDirectory(target)) return Fail("Invalid directory");
  return 0;
}

}  // namespace platform::interpreter
