// USERINFO.DAT over the DOOR.SYS beside it, which is parsed first: both from the input, then
// USERINFO.DAT built back.
#include "fuzz/drop_file_harness.h"
#include "getsys/door_sys_format.h"
#include "getsys/userinfo_dat_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> parts = fuzzing::SplitParts(data, size, 2);
  fuzzing::ParseFuzzedDropFile(
      parts[0], getsys::ParseUserinfoDat, getsys::BuildUserinfoDat,
      [&](getsys::SessionRecord& record) { getsys::ParseDoorSys(parts[1], "", record); });
  return 0;
}
