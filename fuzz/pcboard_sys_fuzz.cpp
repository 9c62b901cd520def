// PCBOARD.SYS, PCBOARD.DAT beside it and the user file that PCBOARD.DAT names (line 29 of
// the seeds: C:\PCB\MAIN\USERS): all three from the input.
#include "fuzz/drop_file_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> parts = fuzzing::SplitParts(data, size, 3);
  fuzzing::ReadFuzzedDropFile("PCB/PCBOARD.SYS", parts[0],
                              {{"PCB/PCBOARD.DAT", parts[1]}, {"PCB/MAIN/USERS", parts[2]}});
  return 0;
}
