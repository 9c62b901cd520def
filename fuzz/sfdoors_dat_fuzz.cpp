// SFDOORS.DAT: its parse and its build.
#include "fuzz/drop_file_harness.h"
#include "getsys/sfdoors_dat_format.h"

// Input that parses is built back into a file and parsed again; a RunTimeError from either parse
// is an accepted refusal.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::ParseFuzzedDropFile(std::string_view(reinterpret_cast<const char*>(data), size),
                               getsys::ParseSfdoorsDat, getsys::BuildSfdoorsDat);
  return 0;
}
