#pragma once

#include <string>
#include <vector>

// Text drop files as BBS software writes them for one remote caller, JOHN DOE on COM2, line by
// line (the tests add the CR LF line ends).
namespace testsupport::fixtures {

// `lines` with line `number` (1-based) replaced, the file made longer when needed.
inline std::vector<std::string> With(std::vector<std::string> lines, size_t number,
                                     std::string text) {
  if (lines.size() < number) lines.resize(number);
  lines[number - 1] = std::move(text);
  return lines;
}

// A DOOR.SYS as a BBS writes it for a remote caller, all 52 lines.
inline std::vector<std::string> DoorSysLines() {
  return {
      "COM2:",
      "14400",
      "8",
      "3",
      "19200",
      "Y",
      "N",
      "Y",
      "N",
      "John Doe",
      "SPRINGFIELD, IL",
      "217-555-1212",
      "217-555-3434",
      "SECRET",
      "110",
      "42",
      "12/24/93",
      "3600",
      "60",
      "GR",
      "24",
      "N",
      "1,2,3",
      " 1",
      "12/31/99",
      "17",
      "Z",
      "5",
      "12",
      "100",
      "1024",
      "01/15/60",
      "C:\\WC30\\",
      "C:\\WC30\\GEN\\",
      "SYSOP NAME",
      "JD",
      "02:30",
      "Y",
      "Y",
      "N",
      "7",
      "0",
      "12/20/93",
      "09:05",
      "18:30",
      "10",
      "2",
      "512",
      "2048",
      "Regular caller",
      "3",
      "4",
  };
}

// USERINFO.DAT of the same session, 19 lines.
inline std::vector<std::string> UserinfoLines() {
  return {"JOHN DOE", "28800", "ARQ/V42BIS", "Y",  "Y", "09:15 12-24-93", "12-24-93", "45",
          "N",        "2",     "5",          "JD", "0", "C:\\WC30\\",     "Johnny",   "keep 1.5",
          "100",      "200",   "  12/20/93"};
}

// A CALLINFO.BBS of 36 lines, for a remote caller at 9600.
inline std::vector<std::string> CallinfoLines() {
  return {"JOHN DOE",
          "3",
          "SPRINGFIELD, IL",
          "110",
          "60",
          "COLOR",
          "SECRET",
          "17",
          "5",
          "10:00",
          "09:05 12-24-93",
          "1,2,3",
          "2",
          "1024",
          "100",
          "0",
          "217-555-1212",
          "12/24/93 18:30",
          "N",
          "Z",
          "12/20/93",
          "42",
          "24",
          "Y",
          "5",
          "12",
          "8N1",
          "REMOTE",
          "COM2",
          "01/15/60",
          "19200",
          "x32",
          "MNP/V42bis",
          "x34",
          "3",
          "x36"};
}

inline std::vector<std::string> DorinfoLines() {
  return {"THE LINTEL BBS",  "SYSOP", "NAME", "COM1", "2400 BAUD,N,8,1", "0", "JOHN", "DOE",
          "SPRINGFIELD, IL", "1",     "110",  "60"};
}

// An SFDOORS.DAT of 32 lines: the caller logged on at 12:35:10.
inline std::vector<std::string> SfdoorsLines() {
  return {
      "17",       "JOHN DOE", "SECRET", "JOHN", "14400", "2",    "60",           "1234",
      "C:\\SF\\", "TRUE",     "110",    "5",    "12",    "90",   "45310",        "30",
      "FALSE",    "x18",      "x19",    "x20",  "TRUE",  "x22",  "x23",          "3",
      "0",        "2",        "1024",   "100",  "512",   "2048", "217-555-1212", "SPRINGFIELD, IL"};
}

// A TRIBBS.SYS of 18 lines.
inline std::vector<std::string> TribbsLines() {
  return {"17",
          "JOHN DOE",
          "SECRET",
          "110",
          "N",
          "Y",
          "60",
          "217-555-1212",
          "SPRINGFIELD, IL",
          "01/15/60",
          "3",
          "2",
          "14400",
          "19200",
          "ZMODEM",
          "Y",
          "THE LINTEL BBS",
          "JANE Q SYSOP"};
}

// A telnet call; its handle 2 is a descriptor every test program has open.
inline std::vector<std::string> Door32Lines() {
  return {"2", "2", "115200", "LINTEL BBS 2.1", "17", "John Doe", "Johnny", "110", "60", "1", "3"};
}

}  // namespace testsupport::fixtures
