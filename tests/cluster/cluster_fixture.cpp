/*
 * Checks whether this machine can carry a GlusterFS volume, brings one up once for the suite
 * through a shell script, and lets tests write through its clients and compare with the brick.
 * SetUpTestSuite leaves its outcome in static pointers, which SetUp reads before each test and
 * TearDownTestSuite frees. InChildren runs bodies in forked processes whose failures come back as
 * text over pipes, and Append turns a run-time error into a code that such a body can report.
 */
#include "tests/cluster/cluster_fixture.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/clock.h"
#include "platform/dos/append_record.h"
#include "platform/dos/dos_path.h"
#include "platform/dos/file_lock.h"
#include "platform/dos/shared_volume.h"
#include "platform/environment.h"
#include "platform/message_log.h"
#include "platform/run_time_error.h"
#include "platform/waiter.h"

namespace clustertest {

namespace fs = std::filesystem;

const std::string kVolumeScript = LINTEL_SOURCE_DIR "/tests/cluster/gluster_volume.sh";

namespace {

// Why the volume cannot be made here, empty when it can.
std::string MissingPrerequisite() {
  // The checks stop at the first one that fails, so the skip message names a single reason.
  if (geteuid() != 0) return "not root";
  if (access("/dev/fuse", R_OK | W_OK) != 0) return "no /dev/fuse";
  if (std::system("ip netns list >/dev/null 2>&1") != 0) return "no `ip netns`";
  if (std::system("command -v glusterd >/dev/null 2>&1 && command -v gluster >/dev/null 2>&1") !=
      0) {
    return "no glusterd (Debian: glusterfs-server glusterfs-client)";
  }
  return "";
}

}  // namespace

std::string ReadAll(const fs::path& path) {
  std::string bytes;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "(none)";
  char buffer[65536];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) {
    bytes.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return bytes;
}

std::string ReadFromServer(const fs::path& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "(none)";
  std::string bytes;
  // Reads from offset 0 and asks for at most 1 MiB, so a test file has to stay below that to be
  // compared whole.
  platform::ReadFromServer(fd, 0, 1 << 20, bytes);
  close(fd);
  return bytes;
}

void WriteWhole(const fs::path& path, const std::string& bytes) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  // ASSERT_GE returns from this helper only; the calling test goes on with the failure recorded.
  ASSERT_GE(fd, 0) << path;
  EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())) << path;
  close(fd);
}

// Each child blocks reading the gate pipe, to which nobody writes. When the parent closes the last
// write end, all the reads end together and the bodies start at once. Each child has its own
// output pipe, so failures come back grouped in the order of the bodies.
std::string InChildren(const std::vector<std::function<std::string()>>& bodies) {
  int gate[2];
  if (pipe(gate) != 0) return "pipe failed";
  std::vector<std::pair<pid_t, int>> children;
  std::string failures;
  for (const auto& body : bodies) {
    int output[2];
    if (pipe(output) != 0) {
      failures += "pipe failed\n";
      break;
    }
    const pid_t pid = fork();
    if (pid == 0) {
      // The child's inherited copy of the write end must go, or the gate would never reach its
      // end.
      close(gate[1]);
      close(output[0]);
      char byte = 0;
      (void)!read(gate[0], &byte, 1);  // the end of the file: every child starts now
      const std::string result = body();
      if (!result.empty()) (void)!write(output[1], result.data(), result.size());
      // Leaves without running the exit handlers and static destructors copied from the test
      // process.
      _exit(0);
    }
    // With the parent's copy closed, the read loop below ends once the child has exited.
    close(output[1]);
    children.emplace_back(pid, output[0]);
  }
  close(gate[0]);
  close(gate[1]);
  for (const auto& [pid, output] : children) {
    char buffer[4096];
    // The pipe is emptied before waitpid: a child with more output than the pipe holds would block
    // in write and never exit.
    for (ssize_t n; (n = read(output, buffer, sizeof buffer)) > 0;) {
      failures.append(buffer, static_cast<size_t>(n));
    }
    close(output);
    int status = 0;
    waitpid(pid, &status, 0);
    // A child that finishes its body exits with 0, so anything else means a crash or a kill, which
    // would otherwise pass as an empty result.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) failures += "a child ended abnormally\n";
  }
  return failures;
}

namespace {

class TextLog : public platform::MessageLog {
 public:
  explicit TextLog(std::string* text) : text_(text) {}
  void Write(platform::LogLevel, std::string_view message) override {
    // With no target string the messages are dropped.
    if (text_ != nullptr) text_->append(message).append("\n");
  }

 private:
  std::string* text_;
};

}  // namespace

int16_t Append(const std::string& path, const std::string& record, std::string* logged) {
  platform::MapEnvironment environment;
  platform::DosPaths paths(environment);
  platform::SystemClock clock;
  platform::PollWaiter waiter(clock);
  TextLog log(logged);
  platform::LockWait wait{clock, waiter, {}};
  wait.log = &log;
  try {
    platform::AppendRecord(paths, path, record, 9, wait);
  } catch (const platform::RunTimeError& error) {
    return error.code;
  }
  return 0;
}

std::string* ClusterTest::skipReason_ = nullptr;
std::string* ClusterTest::setUpFailure_ = nullptr;
testsupport::TempDirectory* ClusterTest::directory_ = nullptr;

void ClusterTest::SetUpTestSuite() {
  skipReason_ = new std::string(MissingPrerequisite());
  // directory_ stays null here, so the tear-down does not call the script.
  if (!skipReason_->empty()) return;
  directory_ = new testsupport::TempDirectory("lintel-cluster");
  // What runs killed before their tear-down left (clients, mounts, namespaces) goes first.
  const std::string sweep =
      kVolumeScript + " sweep " + fs::path(directory_->Path()).parent_path().string();
  (void)!std::system(sweep.c_str());
  const std::string up = kVolumeScript + " up " + directory_->Path() + "/volume " +
                         std::to_string(getpid()) + " >" + directory_->Path() + "/up.log 2>&1";
  if (std::system(up.c_str()) != 0) {
    *skipReason_ = "";
    // The log's text is copied into the message now, and SetUp fails each test with it.
    setUpFailure_ =
        new std::string("the volume did not come up: " + ReadAll(directory_->Path() + "/up.log"));
  }
}

void ClusterTest::TearDownTestSuite() {
  if (directory_ != nullptr) {
    // A failure on a real volume is often the volume's own (a client that lost the brick):
    // its daemons' warnings and errors go with the report.
    if (::testing::UnitTest::GetInstance()->failed_test_count() > 0) {
      // Printed before the volume is taken down, while the logs are still in place.
      const std::string logs = "grep -h ' [WEC] \\[' " + directory_->Path() +
                               "/volume/log/*.log | grep -v 'received signum' | tail -n 60 >&2";
      (void)!std::system(logs.c_str());
    }
    // Comes before the directory object is deleted, since the volume lives under its path.
    const std::string down = kVolumeScript + " down " + directory_->Path() + "/volume";
    (void)!std::system(down.c_str());
    delete directory_;
    directory_ = nullptr;
  }
  delete skipReason_;
  delete setUpFailure_;
  skipReason_ = nullptr;
  setUpFailure_ = nullptr;
}

void ClusterTest::SetUp() {
  if (!skipReason_->empty()) {
    // GTEST_SKIP returns from SetUp, and the test body does not run.
    GTEST_SKIP() << "cluster test skipped: " << *skipReason_;
  }
  // The message is evaluated only when the assertion fails, so the null pointer of a good set-up
  // is not dereferenced.
  ASSERT_EQ(setUpFailure_, nullptr) << *setUpFailure_;
}

fs::path ClusterTest::OnClient(int client, const std::string& name) {
  return directory_->PathOf("volume/client" + std::to_string(client)) / name;
}

fs::path ClusterTest::OnServer(const std::string& name) {
  // This path leads straight to the brick and so bypasses both clients' caches.
  return directory_->PathOf("volume/brick/data") / name;
}

}  // namespace clustertest
