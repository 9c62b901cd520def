// PCBOARD.SYS with PCBOARD.DAT and the user file: their parses and builds, all three files from
// the input.
#include "fuzz/fuzz_support.h"
#include "fuzz/pcboard_parse_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> parts = fuzzing::SplitParts(data, size, 3);
  getsys::SessionRecord record;
  record.dropFileKind = getsys::kPcboardSys;
  if (fuzzing::ParsePcboardFiles(parts[0], parts[1], parts[2], record)) {
    fuzzing::RebuildPcboardFiles(record);
  }
  return 0;
}
