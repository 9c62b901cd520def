#pragma once

#include <string>
#include <vector>

#include "getsys/read_door_sys.h"
#include "tests/getsys/drop_file_test_fixture.h"

namespace getsys {

// A session with drive C: of its own; DOOR.SYS is the file most readers start from.
class TextReadersTest : public testsupport::DropFileTest {
 protected:
  void ReadDoor(const std::vector<std::string>& lines) {
    PutDropFile("DOOR.SYS", lines);
    ReadDoorSys(session());
  }
};

}  // namespace getsys
