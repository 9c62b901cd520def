#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace getsys {

// The kind of drop file the session was read from; 0 when none was read.
enum DropFileKind : int16_t {
  kNoDropFile = 0,
  kPcboardSys = 1,
  kUsersSys = 2,
  kDoorSys = 3,
  kCallinfoBbs = 4,
  kDorinfoDef = 6,
  kSfdoorsDat = 7,
  kUserinfoDat = 8,
  kGtuserBbs = 9,
  kTribbsSys = 10,
  kDoor32Sys = 11,
};

inline bool IsPcboardSession(int16_t kind) {
  return kind == kPcboardSys || kind == kUsersSys;
}

// The one record of the caller, the line, the time, the drop file and the session's working
// state. Texts are byte strings (CP437), numbers keep the widths the drop files and the BBS
// expect. Flags keep their fields' conventions: -1 = yes for the display, printer, page bell,
// alarm and ANSI flags; 1 = yes for local mode, FOSSIL mode, RIP detected, chat, sysop.
struct SessionRecord {
  // Caller identity.
  std::string userName;
  std::string firstName;
  std::string lastName;
  std::string aliasName;
  std::string password;
  std::string userCity;
  std::string homePhone;
  std::string dataPhone;
  std::string birthDate;
  int16_t userRecordNumber = 0;
  int16_t isSysop = 0;
  int32_t securityLevel = 0;
  std::string expirationDate;
  std::string userComment;
  int16_t deleteFlag = 0;

  // Line and terminal.
  int16_t commPort = 0;
  std::string commPortText;
  std::string connectSpeed;
  std::string portSpeed;
  int16_t localMode = 0;
  int16_t errorCorrected = 0;
  int16_t nodeNumber = 0;
  int16_t ansiGraphics = 0;
  int16_t ansiDetected = 0;
  std::string graphicsText;
  int16_t pageLength = 0;
  std::string expertMode;
  int16_t displayOn = 0;
  int16_t printerOn = 0;
  int16_t pageBell = 0;
  int16_t callerAlarm = 0;
  std::string sysopFlag;
  std::string nodeChatStatus;
  int16_t parityDataBits = 0;
  int16_t defaultColor = 0;

  // Time.
  int16_t minutesAtStart = 0;
  int16_t minutesLeft = 0;
  int16_t minutesUsed = 0;
  int16_t sysopTimeAdjust = 0;
  int16_t timeLimit = 0;
  std::string logonTimeText;
  int16_t logonMinute = 0;
  std::string lastDateOn;
  std::string lastCallTime;
  std::string eventTime;
  int16_t timeCredits = 0;
  int16_t elapsedTimeOn = 0;
  std::string secondsLeftText;
  int32_t sfDoorsLogonSeconds = 0;

  // Statistics.
  int16_t timesOn = 0;
  int32_t totalUploads = 0;
  int32_t totalDownloads = 0;
  int32_t totalUploadK = 0;
  int32_t totalDownloadK = 0;
  int32_t dailyDownloadK = 0;
  int32_t maxDailyDownloadK = 0;
  int32_t filesDownloadedToday = 0;
  int32_t maxDailyFiles = 0;
  int32_t dailyDownloadBytes = 0;
  int32_t totalUploadBytes = 0;
  int32_t totalDownloadBytes = 0;
  int32_t messagesRead = 0;
  int32_t messagesLeft = 0;
  int32_t downloadLimitBytes = 0;
  int16_t doorsOpened = 0;

  // BBS and set-up.
  std::string dropFilePath;
  int16_t dropFileKind = kNoDropFile;
  std::string doorName;
  std::string doorVersion;
  std::string crLf;
  std::string escChar;
  std::string bbsName;
  std::string bbsProgramName;
  std::string sysopFirstName;
  std::string sysopLastName;
  std::string sysopFullName;
  std::string sysopNameDs;
  std::string sysopFirstNameDi;
  std::string sysopLastNameDi;
  std::string mainDirectory;
  std::string genDirectory;
  std::string conferenceList;
  std::string currentConference;
  int16_t lastConference = 0;
  std::string defaultProtocol;
  std::string lastNewFilesDate;
  std::string languageExt;
  std::string pcbDatPath;
  std::string pcbUsersPath;
  int16_t usersSysVersion = 0;

  // Lines carried for one or two formats, named by the line they come from.
  std::string doorSysLine39;
  std::string doorSysLine40;
  std::string doorSysBaudText;
  std::string callInfoLine10;
  std::string callInfoLine11;
  int32_t callInfoLine16 = 0;
  std::string callInfoLine18;
  std::string callInfoLine24;
  std::string callInfoLine27;
  std::string callInfoLine28;
  std::string callInfoLine32;
  std::string callInfoLine33;
  std::string callInfoLine34;
  std::string callInfoLine36;
  std::string dorInfoBaudLine;
  std::string sfDoorsAnsiText;
  int32_t sfDoorsLine8 = 0;
  std::string sfDoorsLine9;
  int32_t sfDoorsLine16 = 0;
  std::string sfDoorsLine17;
  std::string sfDoorsLine18;
  std::string sfDoorsLine19;
  std::string sfDoorsLine20;
  std::string sfDoorsLine22;
  std::string sfDoorsLine23;
  int32_t sfDoorsLine25 = 0;
  std::string triBbsLine15;
  std::string userInfoLine9;
  int16_t userInfoLine11 = 0;
  std::string userInfoLine12;
  int16_t userInfoLine13 = 0;
  std::string userInfoLine16;
  int32_t userInfoLine17 = 0;
  int32_t userInfoLine18 = 0;
  std::string trailingLine;
  // DOOR32.SYS as read: its 11 lines trimmed, and the whole file's bytes, which the
  // write-back gives back with only the minutes left changed.
  std::vector<std::string> door32SysLines;
  std::string door32SysBytes;

  // Raw PCBoard record images, kept from the read to the write-back.
  std::string pcboardSysImage;  // 128 bytes
  std::string pcbUserImage;     // 400 bytes
  std::string usersSysImage;    // 258 or 285 bytes

  // Start-up.
  std::string configFileName;
  int16_t useFossil = 0;
  int16_t irqNumber = 0;
  int16_t fossilStatus = 0;
  int16_t doorStartMinute = 0;
  int32_t lastKeySecond = 0;

  // Caller input.
  int16_t lastKeyCode = 0;
  int16_t keyboardTimeoutSeconds = 0;
  std::string terminalReply;
  int16_t skipInputLineBreak = 0;
  std::string inputText;
  int16_t chatActive = 0;

  // Screen output.
  int16_t cursorRow = 0;
  int16_t cursorCol = 0;
  int16_t suppressCodes = 0;
  int16_t nowMinute = 0;
  int16_t doorMinutesUsed = 0;
  int16_t helpLineShown = 0;

  // The door's flow.
  int16_t ripCheckEnabled = 0;
  int16_t ripDetected = 0;

  // The last run-time error, as the kit's trap stored it.
  int16_t errorCode = 0;
  int16_t errorLine = 0;
};

}  // namespace getsys
