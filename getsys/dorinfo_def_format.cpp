/*
 * Reads a DORINFOx.DEF into the session record and writes it back. The file holds less than the
 * record needs, so parsing derives the speed from the baud line, the node from the file's name and
 * the full name from its two parts, and fills the rest with fixed values.
 */
#include "getsys/dorinfo_def_format.h"

#include "getsys/drop_file_helpers.h"
#include "getsys/text_drop_file.h"
#include "platform/locations.h"

namespace getsys {

namespace {

// The node is the x of DORINFOx.DEF: the 8th of the path's last 12 characters. A letter
// (DORINFOA.DEF) reads as 0; below 1 is node 1.
int16_t NodeFromFileName(std::string_view path, int16_t at) {
  // "C:\BBS\DORINFO3.DEF" is cut to "DORINFO3.DEF", whose 8th character is "3". A name shorter
  // than 8 characters gives an empty digit.
  std::string_view name = path.size() > 12 ? path.substr(path.size() - 12) : path;
  std::string_view digit = name.size() >= 8 ? name.substr(7, 1) : std::string_view();
  int16_t node = NumberToInt16(digit, at);
  return node < 1 ? 1 : node;
}

}  // namespace

void ParseDorinfoDef(std::string_view bytes, std::string_view file, SessionRecord& r) {
  constexpr int16_t at = platform::location::kDorinfoDefReader;
  const DropFileLines lines = SplitDropFileLines(bytes, file, kDorinfoDefLines, at, r.dropFileText);

  r.bbsName = lines.Line(1);
  r.sysopFirstNameDi = lines.Line(2);
  r.sysopLastNameDi = lines.Line(3);
  r.commPortText = lines.Line(4);
  r.dorInfoBaudLine = lines.Line(5);
  r.doorSysLine40 = lines.Line(6);
  r.firstName = lines.Line(7);
  r.lastName = lines.Line(8);
  r.userCity = lines.Line(9);
  r.graphicsText = lines.Line(10);
  // Anything but "0" turns ANSI on, an empty line included.
  r.ansiGraphics = r.graphicsText == "0" ? 0 : -1;
  r.securityLevel = lines.Int32(11, at);
  r.minutesAtStart = lines.Int16(12, at);
  r.trailingLine = lines.Line(13);

  // "2400 BAUD,N,8,1" gives 2400; a line without a blank leaves the speed empty.
  size_t blank = r.dorInfoBaudLine.find(' ');
  if (blank != std::string::npos) r.connectSpeed = r.dorInfoBaudLine.substr(0, blank);
  if (ApplyPortText(r, r.commPortText, at)) {
    r.isSysop = 1;  // only the sysop sits at the BBS's own keyboard
  } else {
    r.localMode = 0;
  }

  r.userName = r.firstName + " " + r.lastName;
  // The node comes from the record's dropFilePath, not from `file`, so the path must be set before
  // parsing.
  r.nodeNumber = NodeFromFileName(r.dropFilePath, at);
  r.displayOn = -1;
  // Copied after the port has been applied, so both speeds end up the same.
  r.portSpeed = r.connectSpeed;
  r.timesOn = 1;
  r.lastDateOn = "01-01-80";
}

std::string BuildDorinfoDef(const SessionRecord& r) {
  TextDropFile file;
  file.Add(TrimBlanks(r.bbsName));
  file.Add(r.sysopFirstNameDi);
  file.Add(r.sysopLastNameDi);
  // A local session is written as "COM0", whatever port text was read.
  file.Add(r.localMode == 1 ? std::string("COM0") : r.commPortText);
  file.Add(r.dorInfoBaudLine);
  file.Add(r.doorSysLine40);
  // The two name parts are written, so a change to userName alone does not reach the file.
  file.Add(r.firstName);
  file.Add(r.lastName);
  file.Add(r.userCity);
  file.Add(r.graphicsText);
  file.Add(SpacedNumber(r.securityLevel));
  file.Add(SpacedNumber(r.minutesLeft));
  if (!r.trailingLine.empty()) file.Add(r.trailingLine);
  return file.Contents(r.dropFileText);
}

}  // namespace getsys
