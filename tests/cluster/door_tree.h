#pragma once

// A door directory on the volume that real doors (the built TALVERN) call into: the samples,
// a DOOR.SYS per node naming the caller, and the door started on a node as a BBS starts it.
#include <filesystem>
#include <memory>
#include <string>

#include "tests/support/door_process.h"
#include "tests/support/test_terminal.h"

namespace clustertest {

// The samples copied into `directory`, the configuration file naming each node's DOOR.SYS as
// `doorSysName` ("%PCBNODE%" standing for the node).
void MakeDoorDirectory(const std::filesystem::path& directory, const std::string& doorSysName);

// Node `node`'s DOOR.SYS (`directory`/node<N>/DOOR.SYS), the caller named `caller`.
void WriteDoorSys(const std::filesystem::path& directory, int node, const std::string& caller);

// The line a sign-up of `caller` adds to TALVERN.BAT, without its CR LF.
std::string EventLine(const std::string& caller);

// The door for a call on `node` through `caller`'s line: drive C is `drive`, the door's
// directory `directory`. Not started yet.
std::unique_ptr<testsupport::DoorProcess> DoorOnNode(const std::filesystem::path& drive,
                                                     const std::filesystem::path& directory,
                                                     int node, testsupport::TestTerminal& caller);

}  // namespace clustertest
