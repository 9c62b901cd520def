// Runs a program where every name lookup goes to a DNS server that never answers: in network
// and mount namespaces of its own, /etc/resolv.conf names 127.0.0.1 (with the resolver's
// longest waits), and a UDP socket there takes the queries and never reads them. The socket
// stays open across exec, so it lives as long as the program. Exit code 77 when the
// namespaces cannot be made (not root, or a container that forbids them).
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kCannotIsolate = 77;

bool LoopbackUp() {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  ifreq request{};
  std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  bool up = ioctl(fd, SIOCGIFFLAGS, &request) == 0;
  request.ifr_flags |= IFF_UP;
  up = up && ioctl(fd, SIOCSIFFLAGS, &request) == 0;
  close(fd);
  return up;
}

bool ResolverPointsAtLoopback() {
  char path[] = "/tmp/silent-dns-resolv.XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return false;
  const char text[] = "nameserver 127.0.0.1\noptions timeout:10 attempts:3\n";
  const bool written = write(fd, text, sizeof text - 1) == static_cast<ssize_t>(sizeof text - 1);
  close(fd);
  const bool mounted = written && mount(path, "/etc/resolv.conf", nullptr, MS_BIND, nullptr) == 0;
  unlink(path);  // the bind mount keeps the file
  return mounted;
}

// The silent server: bound, never read. Not close-on-exec.
bool SilentServer() {
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(53);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: silent_dns_namespace PROGRAM [ARGUMENT...]\n");
    return 2;
  }
  if (unshare(CLONE_NEWNS | CLONE_NEWNET) != 0 ||
      mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 || !LoopbackUp() ||
      !ResolverPointsAtLoopback() || !SilentServer()) {
    std::perror("silent_dns_namespace");
    return kCannotIsolate;
  }
  execv(argv[1], argv + 1);
  std::perror(argv[1]);
  return 127;
}
