#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "getsys/drop_file_helpers.h"
#include "getsys/session_record.h"

namespace getsys {

inline constexpr int kDoor32SysLines = 11;
// The most of a DOOR32.SYS the door keeps to give back (its own lines are a few hundred bytes;
// the rest is what the BBS added after them), read a piece of the longest text at a time: a
// file that fills the piece after the limit is too long.
inline constexpr size_t kLongestDoor32Sys = 1 << 20;
inline constexpr size_t kDoor32SysTooLong = (kLongestDoor32Sys / kLongestText + 1) * kLongestText;

// DOOR32.SYS, 11 lines and whatever follows them, kept byte for byte for the write-back. A
// file the door cannot run on (fewer than 11 lines, a comm type other than 0-2, a handle that
// is not a number) throws RunTimeError at its own location (Door32FaultText says why); other
// failures throw at location 32 (a file of kDoor32SysTooLong bytes or more is error 14).
// `file` is what a failure names.
void ParseDoor32Sys(std::string_view bytes, std::string_view file, SessionRecord& record);

// The record as DOOR32.SYS: the file as it was read with line 9 holding the minutes left.
std::string BuildDoor32Sys(const SessionRecord& record);

// The caller's line a parsed DOOR32.SYS names: comm type 1 a serial device, 2 a telnet
// connection, on the descriptor of line 2; none for comm type 0 (local).
struct Door32Line {
  int descriptor;
  bool telnet;
};
std::optional<Door32Line> Door32LineOf(const SessionRecord& record);

// What is wrong with the DOOR32.SYS of `record` for the fault at `location` (the locations
// kDoor32ShortFile, kDoor32CommType, kDoor32HandleNumber, kDoor32HandleClosed); nullopt for
// any other location.
std::optional<std::string> Door32FaultText(const SessionRecord& record, int16_t location);

// `bytes` with the text of line `lineNumber` (1-based, lines cut as the readers cut them)
// replaced by `text`; unchanged when the file has fewer lines.
std::string WithLineReplaced(std::string_view bytes, size_t lineNumber, std::string_view text);

}  // namespace getsys
