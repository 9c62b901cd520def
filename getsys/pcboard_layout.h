#pragma once

#include <cstddef>

// Byte offsets (from 0) and widths of the PCBoard records the door reads and writes back.
// Bytes not named here are never read or changed; they travel back to the file as they were.

namespace getsys {

struct RecordField {
  size_t offset;
  size_t width;
};

// PCBOARD.SYS: record 1, 128 bytes.
namespace pcboard_sys {
inline constexpr int kRecordLength = 128;
inline constexpr RecordField kDisplayOn{0, 2};
inline constexpr RecordField kPrinterOn{2, 2};
inline constexpr RecordField kPageBell{4, 2};
inline constexpr RecordField kCallerAlarm{6, 2};
inline constexpr RecordField kSysopFlag{8, 1};
inline constexpr RecordField kErrorCorrected{9, 2};
inline constexpr RecordField kGraphics{11, 1};
inline constexpr RecordField kNodeChat{12, 1};
inline constexpr RecordField kPortSpeed{13, 5};
inline constexpr RecordField kConnectSpeed{18, 5};
inline constexpr RecordField kUserRecordNumber{23, 2};
inline constexpr RecordField kFirstName{25, 15};
inline constexpr RecordField kPassword{40, 12};
inline constexpr RecordField kLogonMinute{52, 2};
inline constexpr RecordField kMinutesUsed{54, 2};
inline constexpr RecordField kLogonTime{56, 5};
inline constexpr RecordField kTimeLimit{61, 2};
inline constexpr RecordField kDownloadLimitK{63, 2};
inline constexpr RecordField kConference{65, 1};
inline constexpr RecordField kLanguage{80, 4};
inline constexpr RecordField kUserName{84, 25};
inline constexpr RecordField kMinutesLeft{109, 2};
inline constexpr RecordField kNodeNumber{111, 1};
inline constexpr RecordField kCommPort{125, 1};
}  // namespace pcboard_sys

// The caller's record in the PCBoard user file (PCBOARD.DAT line 29), 400 bytes.
namespace pcb_user {
inline constexpr int kRecordLength = 400;
inline constexpr RecordField kCity{25, 24};
inline constexpr RecordField kDataPhone{61, 13};
inline constexpr RecordField kHomePhone{74, 13};
inline constexpr RecordField kLastDateOn{87, 6};  // YYMMDD
inline constexpr RecordField kExpertMode{98, 1};
inline constexpr RecordField kProtocol{99, 1};
inline constexpr RecordField kLastNewFilesDate{101, 6};
inline constexpr RecordField kSecurityLevel{107, 1};
inline constexpr RecordField kTimesOn{108, 2};
inline constexpr RecordField kPageLength{110, 1};
inline constexpr RecordField kUploads{111, 2};
inline constexpr RecordField kDownloads{113, 2};
inline constexpr RecordField kComment{123, 30};
inline constexpr RecordField kElapsedTimeOn{183, 2};
inline constexpr RecordField kExpirationDate{185, 6};  // YYMMDD
}  // namespace pcb_user

// USERS.SYS: record 1, a 40-byte header and the caller's record; 258 bytes, or 285 from
// header version 1500 on (the first 258 bytes are the same in both).
namespace users_sys {
inline constexpr int kRecordLength = 258;
inline constexpr int kRecordLength15 = 285;
inline constexpr int kVersion15 = 1500;
inline constexpr RecordField kVersion{0, 2};
inline constexpr RecordField kUpdated{39, 1};
inline constexpr RecordField kName{40, 26};
inline constexpr RecordField kCity{66, 25};
inline constexpr RecordField kPassword{91, 13};
inline constexpr RecordField kDataPhone{104, 14};
inline constexpr RecordField kHomePhone{118, 14};
inline constexpr RecordField kLastDateOnDay{132, 2};
inline constexpr RecordField kLastTimeOn{134, 6};
inline constexpr RecordField kExpertMode{140, 1};
inline constexpr RecordField kProtocol{141, 1};
inline constexpr RecordField kSecurityLevel{145, 2};
inline constexpr RecordField kTimesOn{147, 2};
inline constexpr RecordField kPageLength{149, 1};
inline constexpr RecordField kUploads{150, 2};
inline constexpr RecordField kDownloads{152, 2};
inline constexpr RecordField kDailyDownloadBytes{154, 4};
inline constexpr RecordField kComment{158, 31};
inline constexpr RecordField kElapsedTimeOn{220, 2};
inline constexpr RecordField kExpirationDay{222, 2};
inline constexpr RecordField kLastConference{226, 2};
inline constexpr RecordField kDownloadBytes{228, 4};
inline constexpr RecordField kUploadBytes{232, 4};
inline constexpr RecordField kDeleteFlag{236, 1};
inline constexpr RecordField kMessagesRead{250, 4};
inline constexpr RecordField kMessagesLeft{254, 4};
inline constexpr RecordField kAliasFlag{258, 1};  // 285-byte layout only
inline constexpr RecordField kAlias{259, 26};     // 285-byte layout only
}  // namespace users_sys

}  // namespace getsys
