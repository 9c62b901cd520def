// A connect-back line (tcp:) to a BBS that does not answer: a port whose listener takes no
// more connections (the SYN goes unanswered, as to a blackholed host), and a host name whose
// DNS server never answers (in network namespaces of the test's own). The lookup and the
// connect share the one 10-second bound, and SIGTERM from the BBS ends either at once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/crlf_lines.h"
#include "tests/support/door_process.h"
#include "tests/support/temp_directory.h"
#include "tests/talvern/door_texts.h"

namespace {

using namespace talverntest;

namespace fs = std::filesystem;
using testsupport::DoorProcess;
using testsupport::TempDirectory;

const std::string kSilentDns = LINTEL_BINARY_DIR "/tests/silent_dns_namespace";
constexpr int kCannotIsolate = 77;

// A loopback port whose listener's queue is full and never taken from: a connect there waits
// for an answer that does not come.
class BlackholedPort {
 public:
  BlackholedPort() {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(listen(listener_, 0), 0);
    socklen_t size = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
    // Fill the queue until a connect gets no answer.
    for (int i = 0; i < 16; ++i) {
      const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
      connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
      pollfd p{fd, POLLOUT, 0};
      if (poll(&p, 1, 500) == 0) {
        close(fd);
        filled_ = true;
        break;
      }
      fillers_.push_back(fd);
    }
  }
  ~BlackholedPort() {
    for (int fd : fillers_) close(fd);
    close(listener_);
  }
  uint16_t port() const { return port_; }
  bool filled() const { return filled_; }

 private:
  int listener_ = -1;
  uint16_t port_ = 0;
  bool filled_ = false;
  std::vector<int> fillers_;
};

// The door's children (the name lookup runs in one).
std::vector<pid_t> Children(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  std::vector<pid_t> children;
  for (pid_t child; file >> child;) children.push_back(child);
  return children;
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Unanswered {
  const char* what;
  bool silentDns;
};
const Unanswered kUnanswered[] = {{"a blackholed connect", false}, {"a silent DNS server", true}};

class ConnectBackTest : public ::testing::TestWithParam<Unanswered> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(kDoorPath)) << kDoorPath << " is not built";
    fs::copy(kSamples, directory_.Path(), fs::copy_options::recursive);
    doorSys_ = directory_.ReadFile("node1/DOOR.SYS");
    if (GetParam().silentDns) {
      ASSERT_TRUE(fs::exists(kSilentDns)) << kSilentDns << " is not built";
      setting_ = "tcp:bbs.example:2300";
    } else {
      ASSERT_TRUE(blackhole_.filled()) << "the listener's queue never filled";
      setting_ = "tcp:127.0.0.1:" + std::to_string(blackhole_.port());
    }
  }

  // Starts the door in real time (a lookup's waits are the resolver's own).
  void StartDoor() {
    auto env = DoorProcess::BasicEnvironment();
    env["LINTEL_DRIVE_C"] = directory_.Path();
    env["LINTEL_CONSOLE"] = "none";
    env["LINTEL_COM1"] = setting_;
    std::vector<std::string> args{kDoorPath, "TALVERN.CFG", "/FD"};
    if (GetParam().silentDns) args.insert(args.begin(), kSilentDns);
    door_ = std::make_unique<DoorProcess>(args, env, directory_.Path());
    started_ = std::chrono::steady_clock::now();
    ASSERT_TRUE(door_->Start()) << door_->StartError();
  }
  bool CannotIsolate() {
    std::optional<int> code = door_->WaitForExit(0);
    return code && *code == kCannotIsolate;
  }

  TempDirectory directory_{"talvern-connect-back"};
  BlackholedPort blackhole_;
  std::string setting_;
  std::optional<std::string> doorSys_;
  std::unique_ptr<DoorProcess> door_;
  std::chrono::steady_clock::time_point started_;
};

TEST_P(ConnectBackTest, GivesUpAtTheBoundWithErrorTwentyFour) {
  StartDoor();
  const std::optional<int> code = door_->WaitForExit(60000);
  if (code && *code == kCannotIsolate) GTEST_SKIP() << "no network namespace here";
  const double seconds = SecondsSince(started_);
  ASSERT_EQ(code, 0) << door_->Output();
  // 10 seconds for the lookup and the connect together, then the 4-second message.
  EXPECT_GE(seconds, 13.0);
  EXPECT_LT(seconds, 30.0) << "the bound was not kept";
  const auto log = testsupport::SplitCrLf(directory_.ReadFile("LINTEL.ERR").value_or(""));
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("ERROR #  24  in Line 904"), std::string::npos) << log[0];
  EXPECT_EQ(directory_.ReadFile("node1/DOOR.SYS"), doorSys_);
}

TEST_P(ConnectBackTest, SigtermEndsTheWaitAsAHangUp) {
  StartDoor();
  // Well into the lookup or the connect.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  if (CannotIsolate()) GTEST_SKIP() << "no network namespace here";
  ASSERT_TRUE(door_->IsRunning()) << door_->Output();
  const std::vector<pid_t> lookups = Children(door_->Pid());
  if (GetParam().silentDns) {
    EXPECT_EQ(lookups.size(), 1u) << "the lookup runs in a child of its own";
  }
  const auto signalled = std::chrono::steady_clock::now();
  door_->SendSignal(SIGTERM);
  const std::optional<int> code = door_->WaitForExit(30000);
  // Within a second; loosely here, against the 10 seconds and more it took before.
  EXPECT_LT(SecondsSince(signalled), 4.0);
  EXPECT_EQ(code, 0) << door_->Output();
  EXPECT_FALSE(directory_.Exists("LINTEL.ERR")) << "a hang-up is no run-time error";
  for (pid_t lookup : lookups) {
    EXPECT_NE(kill(lookup, 0), 0) << "the lookup " << lookup << " was left running";
  }
}

INSTANTIATE_TEST_SUITE_P(Unanswered, ConnectBackTest, ::testing::ValuesIn(kUnanswered),
                         [](const auto& info) {
                           return std::string(info.param.silentDns ? "SilentDns" : "Blackholed");
                         });

}  // namespace
