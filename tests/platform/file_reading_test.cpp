// What the door reads must be a regular file, and no read takes more than a string holds.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>

#include "platform/dos/dos_file.h"
#include "platform/dos/dos_path.h"
#include "platform/environment.h"
#include "platform/run_time_error.h"
#include "tests/support/temp_directory.h"

namespace platform {
namespace {

int16_t ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const RunTimeError& error) {
    EXPECT_EQ(error.location, 9);
    return error.code;
  }
  return 0;
}

// The peak resident size of this process so far, in kB.
long PeakResidentKb() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

class FileReadingTest : public ::testing::Test {
 protected:
  std::string At(const std::string& relative) const { return dir_.Path() + "/" + relative; }

  testsupport::TempDirectory dir_;
  MapEnvironment env_;
  DosPaths paths_{env_};
};

// A FIFO (with a writer, so that even a blocking open would come back), a device and a
// socket in place of a file: no mode that reads takes them, and the existence test says no.
TEST_F(FileReadingTest, OnlyRegularFilesAreOpenedToRead) {
  ASSERT_EQ(mkfifo(At("FIFO.SYS").c_str(), 0666), 0);
  const int writer = open(At("FIFO.SYS").c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(symlink("/dev/zero", At("ZERO.SYS").c_str()), 0);
  const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", At("SOCKET.SYS").c_str());
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 1), 0);

  for (const char* name : {"FIFO.SYS", "ZERO.SYS", "SOCKET.SYS"}) {
    for (FileMode mode : {FileMode::Input, FileMode::Binary, FileMode::Random}) {
      EXPECT_EQ(ErrorOf([&] { DosFile::Open(paths_, At(name), mode, 9); }), kFileNotFound)
          << name << " mode " << static_cast<int>(mode);
    }
    EXPECT_FALSE(CanOpenForReading(paths_, At(name))) << name;
  }
  close(writer);
  close(listener);
}

TEST_F(FileReadingTest, ALineLongerThanAStringIsRefusedWithoutReadingOn) {
  dir_.WriteFile("LONG.TXT", std::string(32768, 'X') + "\r\nNEXT\r\n");
  DosFile file = DosFile::Open(paths_, At("LONG.TXT"), FileMode::Input, 9);
  EXPECT_EQ(ErrorOf([&] { file.ReadLine(9); }), kOutOfStringSpace);

  // 100 MB of one line: refused after its first 32767 bytes, never held whole.
  { std::ofstream huge(At("HUGE.TXT")); }
  ASSERT_EQ(truncate(At("HUGE.TXT").c_str(), 100L << 20), 0);
  const long peakBefore = PeakResidentKb();
  DosFile hugeFile = DosFile::Open(paths_, At("HUGE.TXT"), FileMode::Input, 9);
  EXPECT_EQ(ErrorOf([&] { hugeFile.ReadLine(9); }), kOutOfStringSpace);
  EXPECT_LT(PeakResidentKb() - peakBefore, 32L << 10) << "kB more at the peak";
}

TEST_F(FileReadingTest, BinaryReadsAndRecordsAreBoundedToo) {
  dir_.WriteFile("ART.ANS", std::string(40000, 'A'));
  DosFile art = DosFile::Open(paths_, At("ART.ANS"), FileMode::Binary, 9);
  EXPECT_EQ(art.ReadAt(1, 32767, 9).size(), 32767u);
  EXPECT_EQ(ErrorOf([&] { art.ReadAt(1, 32768, 9); }), kOutOfStringSpace);
  EXPECT_EQ(ErrorOf([&] { DosFile::Open(paths_, At("ART.ANS"), FileMode::Random, 9, 40000); }),
            kOutOfStringSpace);
}

}  // namespace
}  // namespace platform
