#include "putsys/write_door_sys.h"

#include "display/error_trap.h"
#include "platform/locations.h"
#include "putsys/text_drop_file.h"

namespace putsys {

namespace {

std::string WithoutLeadingBlanks(const std::string& text) {
  size_t first = text.find_first_not_of(' ');
  return first == std::string::npos ? std::string() : text.substr(first);
}

}  // namespace

void WriteDoorSys(getsys::Session& session) {
  display::WithErrorTrap(session, [&] {
    const getsys::SessionRecord& r = session.record;
    TextDropFile file;
    file.Add(r.commPortText);
    file.Add(r.doorSysBaudText);
    file.Add(PlainNumber(r.parityDataBits));
    file.Add(PlainNumber(r.nodeNumber));
    file.Add(r.portSpeed);
    file.Add(YesNo(r.displayOn == -1));
    file.Add(YesNo(r.printerOn == -1));
    file.Add(YesNo(r.pageBell == -1));
    file.Add(YesNo(r.callerAlarm == -1));
    file.Add(r.userName);
    file.Add(r.userCity);
    file.Add(r.homePhone);
    file.Add(r.dataPhone);
    file.Add(r.password);
    file.Add(PlainNumber(r.securityLevel));
    file.Add(PlainNumber(r.timesOn));
    file.Add(r.lastDateOn);
    file.Add(r.secondsLeftText);
    file.Add(PlainNumber(r.minutesLeft));
    file.Add(r.graphicsText);
    file.Add(PlainNumber(r.pageLength));
    file.Add(r.expertMode);
    file.Add(r.conferenceList);
    file.Add(WithoutLeadingBlanks(r.currentConference));
    file.Add(r.expirationDate);
    file.Add(PlainNumber(r.userRecordNumber));
    file.Add(r.defaultProtocol);
    file.Add(PlainNumber(r.totalUploads));
    file.Add(PlainNumber(r.totalDownloads));
    file.Add(PlainNumber(r.dailyDownloadK));
    file.Add(PlainNumber(r.maxDailyDownloadK));
    file.Add(r.birthDate);
    // The short forms of the file end after line 32 or 33: a BBS that wrote no directories
    // gets none of the later lines either.
    if (!r.mainDirectory.empty()) {
      file.Add(r.mainDirectory);
      if (!r.genDirectory.empty()) {
        file.Add(r.genDirectory);
        file.Add(r.sysopNameDs);
        file.Add(r.aliasName);
        file.Add(r.eventTime);
        file.Add(YesNo(r.errorCorrected == 1));
        file.Add(r.doorSysLine39);
        file.Add(r.doorSysLine40);
        file.Add(PlainNumber(r.defaultColor));
        file.Add(PlainNumber(r.timeCredits));
        file.Add(r.lastNewFilesDate);
        file.Add(r.logonTimeText);
        file.Add(r.lastCallTime);
        file.Add(PlainNumber(r.maxDailyFiles));
        file.Add(PlainNumber(r.filesDownloadedToday));
        file.Add(PlainNumber(r.totalUploadK));
        file.Add(PlainNumber(r.totalDownloadK));
        file.Add(r.userComment);
        file.Add(PlainNumber(r.doorsOpened));
        file.Add(PlainNumber(r.messagesLeft));
      }
    }
    ReplaceDropFile(session, file, platform::location::kDoorSysWriter);
  });
}

}  // namespace putsys
