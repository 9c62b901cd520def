// TRIBBS.SYS: its parse and its build.
#include "fuzz/drop_file_harness.h"
#include "getsys/tribbs_sys_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The whole input is one file, unsplit; the explicit size keeps zero bytes from ending the text
  // early.
  fuzzing::ParseFuzzedDropFile(std::string_view(reinterpret_cast<const char*>(data), size),
                               getsys::ParseTribbsSys, getsys::BuildTribbsSys);
  return 0;
}
