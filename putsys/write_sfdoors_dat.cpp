#include "putsys/write_sfdoors_dat.h"

#include <cstdio>

#include "display/error_trap.h"
#include "getsys/drop_file_helpers.h"
#include "platform/locations.h"
#include "putsys/text_drop_file.h"

namespace putsys {

namespace {

// Line 16 is held in sixtieths of the unit the BBS wrote it in (the reader multiplied the
// line by 60). It goes back in the BBS's own unit: a whole number when the held value is a
// multiple of 60 (the usual case), otherwise the shortest decimal that the reader turns into
// the same held value again, so a value nobody changed reads back unchanged.
std::string Line16Text(int32_t held, int16_t location) {
  if (held % 60 == 0) return PlainNumber(held / 60);
  // Two decimals always suffice: their error, times 60, stays below a half.
  for (int decimals = 1; decimals <= 3; ++decimals) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, held / 60.0);
    if (getsys::RoundToInt32(getsys::LeadingNumber(text) * 60, location) == held) {
      std::string result(text);
      result.erase(result.find_last_not_of('0') + 1);
      return result;
    }
  }
  return PlainNumber(held / 60);
}

}  // namespace

void WriteSfdoorsDat(getsys::Session& session) {
  display::WithErrorTrap(session, [&] {
    constexpr int16_t at = platform::location::kSfdoorsDatWriter;
    const getsys::SessionRecord& r = session.record;
    TextDropFile file;
    file.Add(PlainNumber(r.userRecordNumber));
    file.Add(r.userName);
    file.Add(r.password);
    file.Add(r.firstName);
    file.Add(r.connectSpeed == "LOCAL" ? std::string("0") : r.connectSpeed);
    file.Add(PlainNumber(r.commPort));
    file.Add(PlainNumber(r.minutesLeft));
    file.Add(PlainNumber(r.sfDoorsLine8));
    file.Add(r.sfDoorsLine9);
    file.Add(r.sfDoorsAnsiText);
    file.Add(PlainNumber(r.securityLevel));
    file.Add(PlainNumber(r.totalUploads));
    file.Add(PlainNumber(r.totalDownloads));
    file.Add(PlainNumber(r.timeLimit));
    file.Add(PlainNumber(r.sfDoorsLogonSeconds));
    file.Add(Line16Text(r.sfDoorsLine16, at));
    file.Add(r.sfDoorsLine17);
    file.Add(r.sfDoorsLine18);
    file.Add(r.sfDoorsLine19);
    file.Add(r.sfDoorsLine20);
    file.Add(r.errorCorrected == 1 ? "TRUE" : "FALSE");
    file.Add(r.sfDoorsLine22);
    file.Add(r.sfDoorsLine23);
    file.Add(PlainNumber(r.nodeNumber));
    file.Add(PlainNumber(r.sfDoorsLine25));
    file.Add(PlainNumber(r.filesDownloadedToday));
    file.Add(PlainNumber(r.maxDailyDownloadK));
    file.Add(PlainNumber(r.dailyDownloadK));
    file.Add(PlainNumber(r.totalUploadK));
    file.Add(PlainNumber(r.totalDownloadK));
    file.Add(r.homePhone);
    file.Add(r.userCity);
    if (!r.trailingLine.empty()) file.Add(r.trailingLine);
    ReplaceDropFile(session, file, at);
  });
}

}  // namespace putsys
