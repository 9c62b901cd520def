// Start-up: the door's command line, the configuration file it names (written as DOOR.CFG)
// and the drop file that names (written as C:\DOOR.SYS), all from the input.
#include "fuzz/fuzz_support.h"
#include "lintel/door_startup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> parts = fuzzing::SplitParts(data, size, 3);
  fuzzing::FuzzDrive drive;
  testsupport::TestSession t(drive.Settings());
  drive.dir().WriteFile("DOOR.CFG", parts[1]);
  drive.dir().WriteFile("DOOR.SYS", parts[2]);
  fuzzing::CatchingProgramExit([&] { lintel::DoorStartup(t.session, parts[0]); });
  return 0;
}
