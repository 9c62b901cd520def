// GTUSER.BBS: its parse (nothing is written back).
#include "fuzz/drop_file_harness.h"
#include "getsys/gtuser_bbs_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::ParseFuzzedDropFile(std::string_view(reinterpret_cast<const char*>(data), size),
                               getsys::ParseGtuserBbs);
  return 0;
}
