#pragma once

#include <cstdint>
#include <string_view>

// Every location number the programs report (the "in Line" of LINTEL.ERR, the companion's
// error numbers), each naming one failing statement, all in this one list so that no two
// statements share a number. The drop-file readers' numbers (20, 30, 40, 45, 50, 73, 75,
// 120) are those the BBS set-up documents for each file; the rest are our own, grouped in
// ranges by what failed (README's table says what the sysop should do for each range).
//
// LINTEL_LOCATIONS(X) calls X(name, number, what failed) once per location.
// clang-format off
#define LINTEL_LOCATIONS(X)                                                                      \
  /* Text drop-file readers: a run-time error anywhere inside a reader. */                       \
  X(kCallinfoBbsReader, 20, "reading CALLINFO.BBS")                                            \
  X(kDoorSysReader, 30, "reading DOOR.SYS (also the DOOR.SYS of a USERINFO.DAT session)")      \
  X(kDoor32SysReader, 32, "reading DOOR32.SYS")                                                \
  X(kDorinfoDefReader, 40, "reading DORINFOx.DEF")                                             \
  X(kGtuserBbsReader, 45, "reading GTUSER.BBS")                                                \
  X(kPcboardSysReader, 50, "reading PCBOARD.SYS")                                              \
  X(kTribbsSysReader, 73, "reading TRIBBS.SYS")                                                \
  X(kUserinfoDatReader, 75, "reading USERINFO.DAT")                                            \
  X(kSfdoorsDatReader, 120, "reading SFDOORS.DAT")                                             \
  /* The platform: devices and lines. */                                                         \
  X(kConsoleDevice, 901, "opening the sysop's console device (LINTEL_CONSOLE)")               \
  X(kCommOpen, 902, "opening the caller's line")                                               \
  X(kHangupPipe, 903, "setting up the hang-up signals")                                        \
  X(kTcpConnect, 904, "connecting back to the BBS (LINTEL_COM<n>=tcp:...)")                    \
  X(kMessageLogFile, 905, "appending to the LINTEL_LOG file (never in LINTEL.ERR)")            \
  /* Drop-file contents the door cannot run on (1000 + the drop-file kind). */                   \
  X(kGtuserFields, 1009, "cutting the GTUSER.BBS line into its fields")                        \
  X(kDoor32CommType, 1011, "DOOR32.SYS comm type not 0, 1 or 2")                               \
  X(kDoor32HandleNumber, 1012, "DOOR32.SYS handle not a number")                               \
  X(kDoor32HandleClosed, 1013, "DOOR32.SYS handle not a descriptor the BBS passed")        \
  X(kDoor32ShortFile, 1014, "DOOR32.SYS with fewer than 11 lines")                             \
  /* The door kit's start-up. */                                                                 \
  X(kConfigOpen, 1101, "opening the door's configuration file")                                \
  X(kConfigLine, 1102, "reading the configuration file's first four lines")                    \
  X(kConfigGtuserLines, 1103, "reading the configuration file's GTUSER.BBS port and node")     \
  X(kStartupNumber, 1104, "a number of the start-up (logon time, IRQ)")                        \
  /* Text drop-file writers (1200 + the drop-file kind). */                                      \
  X(kDoorSysWriter, 1203, "writing DOOR.SYS back")                                             \
  X(kCallinfoBbsWriter, 1204, "writing CALLINFO.BBS back")                                     \
  X(kDorinfoDefWriter, 1206, "writing DORINFOx.DEF back")                                      \
  X(kSfdoorsDatWriter, 1207, "writing SFDOORS.DAT back")                                       \
  X(kUserinfoDatWriter, 1208, "writing USERINFO.DAT back")                                     \
  X(kTribbsSysWriter, 1210, "writing TRIBBS.SYS back")                                         \
  X(kDoor32SysWriter, 1211, "writing DOOR32.SYS back")                                         \
  /* The door kit during the call. */                                                            \
  X(kSysopKeys, 1301, "a sysop key's time change")                                             \
  X(kShowTextFile, 1601, "reading a screen file shown line by line")                           \
  X(kSendScreenFile, 1602, "reading a screen file sent whole")                                 \
  /* The screen module. */                                                                       \
  X(kStatusTimes, 2201, "the status line's time figures")                                      \
  X(kErrorLog, 2401, "appending to LINTEL.ERR")                                                \
  /* PCBoard readers. */                                                                         \
  X(kPcbDatOpen, 3301, "opening PCBOARD.DAT")                                                  \
  X(kPcbDatLine, 3302, "reading PCBOARD.DAT's lines")                                          \
  X(kPcbDatClose, 3303, "closing PCBOARD.DAT")                                                 \
  X(kUserFileReadOpen, 3311, "opening the PCBoard user file to read")                          \
  X(kUserFileRead, 3312, "reading the caller's record of the PCBoard user file")               \
  X(kUsersPcboardSysReadOpen, 3321, "opening the PCBOARD.SYS beside USERS.SYS")                \
  X(kUsersPcboardSysRead, 3322, "reading the PCBOARD.SYS beside USERS.SYS")                    \
  X(kUsersSysReadOpen, 3331, "opening USERS.SYS (258-byte layout)")                            \
  X(kUsersSysRead, 3332, "reading USERS.SYS (258-byte layout)")                                \
  X(kUsersSys15ReadOpen, 3341, "opening USERS.SYS (285-byte layout)")                          \
  X(kUsersSys15Read, 3342, "reading USERS.SYS (285-byte layout)")                              \
  /* PCBoard writers. */                                                                         \
  X(kUserFileWriteFields, 3601, "putting the caller's values into the user file's record")     \
  X(kUserFileWriteOpen, 3602, "opening the PCBoard user file to write")                        \
  X(kUserFileWrite, 3603, "writing the caller's record of the PCBoard user file")              \
  X(kPcboardSysWriteFields, 3611, "putting the caller's values into PCBOARD.SYS")              \
  X(kPcboardSysWriteOpen, 3612, "opening PCBOARD.SYS to write")                                \
  X(kPcboardSysWrite, 3613, "writing PCBOARD.SYS")                                             \
  X(kUsersSysWriteFields, 3621, "putting the caller's values into USERS.SYS (258 bytes)")      \
  X(kUsersSysWriteOpen, 3622, "opening USERS.SYS (258 bytes) to write")                        \
  X(kUsersSysWrite, 3623, "writing USERS.SYS (258 bytes)")                                     \
  X(kUsersSys15WriteFields, 3631, "putting the caller's values into USERS.SYS (285 bytes)")    \
  X(kUsersSys15WriteOpen, 3632, "opening USERS.SYS (285 bytes) to write")                      \
  X(kUsersSys15Write, 3633, "writing USERS.SYS (285 bytes)")                                   \
  /* The door's own files. */                                                                    \
  X(kCallLog, 4101, "appending to the call log TALVERN.LOG")                                   \
  X(kEventList, 4301, "appending to the event list TALVERN.BAT")                               \
  /* The maintenance companion. */                                                               \
  X(kStartRecord, 5110, "appending the start line to KESTRIDE.LOG")                            \
  X(kEndRecord, 5200, "appending the end line to KESTRIDE.LOG")                                \
  /* The command interpreter. */                                                                 \
  X(kCommandInterpreter, 9100, "a path named in a DOS command or batch line")
// clang-format on

namespace platform::location {

// First expansion: the row for kCommOpen becomes "inline constexpr int16_t kCommOpen = 902;", and
// the text in the third column is left out. Because the constants are inline, each source file
// that includes this header shares one definition. The row's name becomes an identifier here, so
// two rows with the same name do not compile. Two rows with the same number do compile, so whoever
// adds a row has to check that its number is still free.
#define LINTEL_LOCATION_CONSTANT(name, number, what) inline constexpr int16_t name = number;
// No semicolon follows the list, since the helper macro already ends each row with its own. The
// constants land in platform::location, which is why other code writes location::kMessageLogFile
// to get 905.
LINTEL_LOCATIONS(LINTEL_LOCATION_CONSTANT)
#undef LINTEL_LOCATION_CONSTANT

struct Entry {
  // The constant's own spelling, such as "kCommOpen", made from the row by the # operator.
  // Renaming a constant therefore changes this text as well.
  std::string_view name;
  // The same value as the constant of that name. Numbers must fit in 16 signed bits, so 32767 is
  // the highest possible; the largest in the list is 9100.
  int16_t number;
  // The third column of the row. Like the name, it views a string literal, which lives as long as
  // the program, so an Entry can be copied and kept freely.
  std::string_view what;
};

// Second expansion: the row for kCommOpen becomes Entry{"kCommOpen", 902, "opening the caller's
// line"}, with a comma. The braces matter: they forbid narrowing, so a row numbered 40000 stops
// the build here instead of wrapping to a negative number.
#define LINTEL_LOCATION_ENTRY(name, number, what) Entry{#name, number, what},
// The array takes its length from the rows, so no count has to be kept in step, and the comma left
// after the last entry is allowed in an initializer. Entries keep the list's order, which is
// ascending by number as the rows stand; nothing here enforces that, so a lookup should not depend
// on it without checking.
inline constexpr Entry kAll[] = {LINTEL_LOCATIONS(LINTEL_LOCATION_ENTRY)};
#undef LINTEL_LOCATION_ENTRY

}  // namespace platform::location
