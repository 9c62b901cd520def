// USERS.SYS with the PCBOARD.SYS, PCBOARD.DAT and user file it is read with: all from the input.
#include "fuzz/drop_file_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> parts = fuzzing::SplitParts(data, size, 4);
  fuzzing::ReadFuzzedDropFile(
      "PCB/USERS.SYS", parts[0],
      {{"PCB/PCBOARD.SYS", parts[1]}, {"PCB/PCBOARD.DAT", parts[2]}, {"PCB/MAIN/USERS", parts[3]}});
  return 0;
}
