#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "display/session_lock_wait.h"
#include "platform/dos/file_lock.h"
#include "tests/getsys/drop_file_test_fixture.h"

namespace testsupport {

// A fixed-length PCBoard record built byte by byte. Bytes no field sets hold a pattern that
// differs per record, so a writer that touches a byte it does not name shows in a compare.
class RecordBytes {
 public:
  RecordBytes(size_t length, unsigned seed) : bytes_(length, '\0') {
    for (size_t i = 0; i < length; ++i)
      bytes_[i] = static_cast<char>((i * 7 + seed * 31 + 1) & 0xFF);
  }
  // `text` padded with `pad` to `width` (a longer text is a mistake in the test).
  RecordBytes& Text(size_t offset, size_t width, std::string_view text, char pad = ' ') {
    EXPECT_LE(text.size(), width) << "field at " << offset;
    std::string field(text.substr(0, width));
    field.resize(width, pad);
    bytes_.replace(offset, width, field);
    return *this;
  }
  RecordBytes& Int16(size_t offset, int value) {
    return Little(offset, 2, static_cast<uint32_t>(value));
  }
  RecordBytes& Int32(size_t offset, int32_t value) {
    return Little(offset, 4, static_cast<uint32_t>(value));
  }
  RecordBytes& Byte(size_t offset, int value) {
    return Little(offset, 1, static_cast<uint32_t>(value));
  }
  const std::string& bytes() const { return bytes_; }

 private:
  RecordBytes& Little(size_t offset, size_t width, uint32_t value) {
    for (size_t i = 0; i < width; ++i)
      bytes_[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    return *this;
  }
  std::string bytes_;
};

// Two little-endian bytes, as the records hold int16 fields.
inline std::string Le16(int value) {
  return {static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF)};
}
inline std::string Le32(int32_t value) {
  auto v = static_cast<uint32_t>(value);
  return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF),
          static_cast<char>((v >> 16) & 0xFF), static_cast<char>((v >> 24) & 0xFF)};
}

// PCBOARD.SYS of a remote caller on node 3, COM2, as the BBS writes it before it runs a door.
inline RecordBytes TypicalPcboardSys() {
  RecordBytes r(128, 1);
  r.Text(0, 2, "-1")             // display on
      .Text(2, 2, " 0")          // printer off
      .Text(4, 2, "-1")          // page bell on
      .Text(6, 2, " 0")          // caller alarm off
      .Text(8, 1, " ")           // no sysop flag
      .Text(9, 2, "-1")          // error-correcting connection
      .Text(11, 1, "Y")          // graphics
      .Text(12, 1, "A")          // node chat: available
      .Text(13, 5, "38400")      // port speed
      .Text(18, 5, "14400")      // connect speed
      .Int16(23, 3)              // user record number
      .Text(25, 15, "JOHN")      // first name
      .Text(40, 12, "SECRET")    // password
      .Int16(52, 605)            // logon minute (10:05)
      .Int16(54, 7)              // minutes used
      .Text(56, 5, "10:05")      // logon time
      .Int16(61, 60)             // time limit
      .Int16(63, 100)            // download limit, kilobytes
      .Byte(65, 2)               // conference
      .Text(80, 4, ".SPA")       // language
      .Text(84, 25, "JOHN DOE")  // user name
      .Int16(109, 45)            // minutes left
      .Byte(111, 3)              // node
      .Text(125, 1, "2");        // COM port
  return r;
}

// One record of the PCBoard user file; `seed` makes each record's unnamed bytes its own.
inline RecordBytes UserFileRecord(unsigned seed, std::string_view name) {
  RecordBytes r(400, seed);
  r.Text(0, 25, name)
      .Text(25, 24, "BOSTON, MA")
      .Text(61, 13, "617-555-0101")
      .Text(74, 13, "617-555-0199")
      .Text(87, 6, "950317")   // last date on, YYMMDD
      .Text(98, 1, "N")        // expert mode
      .Text(99, 1, "Z")        // protocol
      .Text(101, 6, "950310")  // last new-files date
      .Byte(107, 110)          // security level
      .Int16(108, 42)          // times on
      .Byte(110, 23)           // page length
      .Int16(111, 12)          // uploads
      .Int16(113, 345)         // downloads
      .Text(123, 30, "LIKES DOORS")
      .Int16(183, 15)           // elapsed time on today
      .Text(185, 6, "960301");  // expiration date
  return r;
}

// Four records; the caller of TypicalPcboardSys is record 3.
inline std::string TypicalUserFile() {
  return UserFileRecord(11, "SYSOP").bytes() + UserFileRecord(12, "ANN ARBOR").bytes() +
         UserFileRecord(13, "JOHN DOE").bytes() + UserFileRecord(14, "ZED ZULU").bytes();
}

// PCBOARD.DAT lines (without line ends): `count` lines, the user file on line 29 and the
// sysop-node setting on line 78.
inline std::vector<std::string> PcboardDatLines(std::string_view userFile = "C:\\PCB\\MAIN\\USERS",
                                                std::string_view line78 = "0", int count = 119) {
  std::vector<std::string> lines;
  for (int n = 1; n <= count; ++n) lines.push_back("setting " + std::to_string(n));
  if (count >= 29) lines[28] = std::string(userFile);
  if (count >= 78) lines[77] = std::string(line78);
  return lines;
}

// USERS.SYS of BOB SMITH: version 1400 gives the 258-byte record, 1500 and above the 285-byte
// one with the alias. Texts of the name, city, password and comment are NUL-padded.
inline RecordBytes TypicalUsersSys(int version) {
  RecordBytes r(version >= 1500 ? 285 : 258, 21);
  r.Int16(0, version)
      .Byte(39, 0)  // updated flag
      .Text(40, 26, "BOB SMITH", '\0')
      .Text(66, 25, "DALLAS, TX", '\0')
      .Text(91, 13, "HIDDEN", '\0')
      .Text(104, 14, "214-555-0100")
      .Text(118, 14, "214-555-0111")
      .Int16(132, 35065)                    // last date on as a day number
      .Text(134, 6, "09:30 ")               // last time on
      .Byte(140, 1)                         // expert mode
      .Text(141, 1, "Z")                    // protocol
      .Int16(145, 110)                      // security level
      .Int16(147, 42)                       // times on
      .Byte(149, 23)                        // page length
      .Int16(150, 12)                       // uploads
      .Int16(152, 345)                      // downloads
      .Int32(154, 123456)                   // bytes downloaded today
      .Text(158, 31, "PAYS ON TIME", '\0')  // comment
      .Int16(220, 15)                       // elapsed time on today
      .Int16(222, 35124)                    // expiration as a day number
      .Int16(226, 2)                        // last conference
      .Int32(228, 987654)                   // bytes downloaded
      .Int32(232, 54321)                    // bytes uploaded
      .Byte(236, 0)                         // delete flag
      .Int32(250, 77)                       // messages read
      .Int32(254, 5);                       // messages left
  if (version >= 1500) r.Text(258, 1, "1").Text(259, 26, "THE WIZARD");
  return r;
}

// A drop-file test with the PCBoard files of node 3 under C:\PCB: PCBOARD.SYS, PCBOARD.DAT
// (119 lines) and the user file C:\PCB\MAIN\USERS; USERS.SYS only when asked for.
class PcboardFilesTest : public DropFileTest {
 protected:
  static constexpr const char* kPcboardSysPath = "PCB/PCBOARD.SYS";
  static constexpr const char* kPcboardDatPath = "PCB/PCBOARD.DAT";
  static constexpr const char* kUserFilePath = "PCB/MAIN/USERS";
  static constexpr const char* kUsersSysPath = "PCB/USERS.SYS";

  void PutPcboardFiles(const RecordBytes& pcboardSys = TypicalPcboardSys(),
                       const std::vector<std::string>& pcboardDat = PcboardDatLines(),
                       const std::string& userFile = TypicalUserFile()) {
    dir_.WriteFile(kPcboardSysPath, pcboardSys.bytes());
    dir_.WriteFile(kPcboardDatPath, CrLfLines(pcboardDat));
    dir_.WriteFile(kUserFilePath, userFile);
    record().dropFilePath = "C:\\PCB\\PCBOARD.SYS";
  }
  void PutUsersSys(const RecordBytes& usersSys) {
    dir_.WriteFile(kUsersSysPath, usersSys.bytes());
    record().dropFilePath = "C:\\PCB\\USERS.SYS";
  }
  // The lock wait the kit runs the PCBoard readers and writers with.
  platform::LockWait KitLockWait() { return display::SessionLockWait(session()); }
  std::string Bytes(std::string_view relativePath) const {
    return dir_.ReadFile(relativePath).value_or("<missing>");
  }
  // Every file under the directory with its bytes, to show that nothing was written.
  std::map<std::string, std::string> Snapshot() const {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_.Path())) {
      if (!entry.is_regular_file()) continue;
      std::string name = std::filesystem::relative(entry.path(), dir_.Path()).string();
      if (name != "LINTEL.ERR") files[name] = *dir_.ReadFile(name);
    }
    return files;
  }
};

// The first offset at which two byte strings differ, for readable failures.
inline std::string FirstDifference(const std::string& actual, const std::string& expected) {
  if (actual.size() != expected.size()) {
    return "length " + std::to_string(actual.size()) + " instead of " +
           std::to_string(expected.size());
  }
  for (size_t i = 0; i < actual.size(); ++i) {
    if (actual[i] != expected[i]) {
      return "offset " + std::to_string(i) + " holds " +
             std::to_string(static_cast<unsigned char>(actual[i])) + " instead of " +
             std::to_string(static_cast<unsigned char>(expected[i]));
    }
  }
  return "none";
}

}  // namespace testsupport
