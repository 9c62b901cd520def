// USERINFO.DAT and the DOOR.SYS beside it, which is read first: both from the input.
#include "fuzz/drop_file_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> parts = fuzzing::SplitParts(data, size, 2);
  fuzzing::ReadFuzzedDropFile("WC/USERINFO.DAT", parts[0], {{"WC/DOOR.SYS", parts[1]}});
  return 0;
}
