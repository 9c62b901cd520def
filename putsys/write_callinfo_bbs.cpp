#include "putsys/write_callinfo_bbs.h"

#include "display/error_trap.h"
#include "platform/locations.h"
#include "putsys/text_drop_file.h"

namespace putsys {

namespace {

// The one-digit codes of the common speeds; any other speed is written as it is held.
std::string SpeedCode(const std::string& speed) {
  if (speed == "2400") return "0";
  if (speed == "300") return "1";
  if (speed == "1200") return "2";
  if (speed == "9600") return "3";
  if (speed == "19200") return "4";
  if (speed == "LOCAL") return "5";
  return speed;
}

}  // namespace

void WriteCallinfoBbs(getsys::Session& session) {
  display::WithErrorTrap(session, [&] {
    const getsys::SessionRecord& r = session.record;
    TextDropFile file;
    file.Add(r.userName);
    file.Add(SpeedCode(r.connectSpeed));
    file.Add(r.userCity);
    file.Add(PlainNumber(r.securityLevel));
    file.Add(PlainNumber(r.minutesLeft));
    file.Add(r.graphicsText);
    file.Add(r.password);
    file.Add(PlainNumber(r.userRecordNumber));
    file.Add(PlainNumber(r.minutesUsed));
    file.Add(r.callInfoLine10);
    file.Add(r.callInfoLine11);
    file.Add(r.conferenceList);
    file.Add(PlainNumber(r.filesDownloadedToday));
    file.Add(PlainNumber(r.maxDailyDownloadK));
    file.Add(PlainNumber(r.dailyDownloadK));
    file.Add(PlainNumber(r.callInfoLine16));
    file.Add(r.homePhone);
    file.Add(r.callInfoLine18);
    file.Add(r.expertMode);
    file.Add(r.defaultProtocol);
    file.Add(r.lastNewFilesDate);
    file.Add(PlainNumber(r.timesOn));
    file.Add(PlainNumber(r.pageLength));
    file.Add(r.callInfoLine24);
    file.Add(PlainNumber(r.totalUploads));
    file.Add(PlainNumber(r.totalDownloads));
    file.Add(r.callInfoLine27);
    file.Add(r.callInfoLine28);
    file.Add(r.commPortText);
    file.Add(r.birthDate);
    file.Add(r.portSpeed);
    file.Add(r.callInfoLine32);
    file.Add(r.callInfoLine33);
    file.Add(r.callInfoLine34);
    file.Add(PlainNumber(r.nodeNumber));
    file.Add(r.callInfoLine36);
    ReplaceDropFile(session, file, platform::location::kCallinfoBbsWriter);
  });
}

}  // namespace putsys
