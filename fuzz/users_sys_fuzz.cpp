// USERS.SYS with the PCBOARD.SYS, PCBOARD.DAT and user file it is read with: their parses and
// builds, all four files from the input.
#include "fuzz/fuzz_support.h"
#include "fuzz/pcboard_parse_harness.h"
#include "getsys/pcboard_record.h"
#include "getsys/users_sys_format.h"
#include "platform/locations.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> parts = fuzzing::SplitParts(data, size, 4);
  getsys::SessionRecord record;
  record.dropFileKind = getsys::kUsersSys;
  if (!fuzzing::ParsePcboardFiles(parts[1], parts[2], parts[3], record)) return 0;
  // The reader takes the header's version from the 258-byte record, then reads the layout's.
  const std::string_view header = fuzzing::RecordOf(parts[0], getsys::users_sys::kRecordLength, 1);
  if (header.empty()) return 0;
  const bool version15 =
      getsys::FieldInt16(header, getsys::users_sys::kVersion) >= getsys::users_sys::kVersion15;
  const size_t length =
      version15 ? getsys::users_sys::kRecordLength15 : getsys::users_sys::kRecordLength;
  const std::string_view usersSys = fuzzing::RecordOf(parts[0], length, 1);
  if (usersSys.empty()) return 0;
  getsys::ParseUsersSys(usersSys, "", record);
  fuzzing::RebuildPcboardFiles(record);
  try {
    const std::string built =
        getsys::BuildUsersSysRecord(record, static_cast<int>(length),
                                    version15 ? platform::location::kUsersSys15WriteFields
                                              : platform::location::kUsersSysWriteFields,
                                    "12:34:56");
    getsys::SessionRecord again;
    getsys::ParseUsersSys(built, "", again);
  } catch (const platform::RunTimeError&) {
  }
  return 0;
}
