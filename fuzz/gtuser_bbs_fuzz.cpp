// GTUSER.BBS as the drop file.
#include "fuzz/drop_file_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::ReadFuzzedDropFile("GTUSER.BBS",
                              std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
