#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {
class DosPaths;
}

namespace kestride {

// "COPY TALVERN.BAT C:\WC30\": the event list into the BBS directory. The closing separator
// makes the destination a directory only, so a missing BBS directory gives "Path not found"
// instead of a copy under the directory's name.
std::string CopyListCommand(std::string_view bbsDirectory);

// "CD\WC30" for a directory on the current drive; "CD D:\BBS" or "CD /srv/bbs" otherwise.
// A drive letter naming the current drive is left out, as the drive-wide CD of DOS had it.
std::string ChangeDirectoryCommand(std::string_view directory, const platform::DosPaths& paths);

// The CD back to the door's directory: a name without a drive ("\TLVRN") is taken on
// `startDrive`, the drive the run started on, even when entering the BBS directory moved the
// current drive elsewhere ("CD D:\TLVRN" after "CD C:\WC30").
std::string ReturnCommand(std::string_view doorDirectory, std::optional<char> startDrive,
                          const platform::DosPaths& paths);

}  // namespace kestride
