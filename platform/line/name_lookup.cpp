/*
 * Turns a host and port into a list of stream-socket addresses without letting a slow resolver
 * hold up the program past a deadline. Numeric text is converted in the process itself; a name
 * goes to a forked child that runs the resolver and writes whole HostAddress records into a pipe.
 * The parent sleeps on the pipe's read end, gathers bytes until end of file, then reaps the child
 * and believes the bytes only if its exit code is 0. The deadline and the hang-up flag are checked
 * before every sleep, and either one ends the child instead.
 */
#include "platform/line/name_lookup.h"

#include <fcntl.h>
#include <netdb.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/descriptor_watch.h"
#include "platform/line/hangup_signals.h"
#include "platform/unique_fd.h"

namespace platform {

namespace {

// The most addresses taken from one name; the rest are never tried within the bound anyway.
constexpr size_t kMostAddresses = 16;
// The parent only compares the exit code with 0, so a child that dies from a signal counts as a
// failed lookup too.
constexpr int kLookupFailed = 2;

addrinfo StreamHints(int flags) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  // One socket type keeps getaddrinfo from listing the same address once for each type.
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV | flags;
  return hints;
}

std::vector<HostAddress> Addresses(const addrinfo* found) {
  std::vector<HostAddress> addresses;
  for (const addrinfo* each = found; each != nullptr && addresses.size() < kMostAddresses;
       each = each->ai_next) {
    // The copy below goes into a sockaddr_storage, so a longer address is skipped.
    if (each->ai_addrlen > sizeof(sockaddr_storage)) continue;
    HostAddress address;
    address.family = each->ai_family;
    address.socketType = each->ai_socktype;
    address.protocol = each->ai_protocol;
    address.length = each->ai_addrlen;
    std::memcpy(&address.address, each->ai_addr, each->ai_addrlen);
    addresses.push_back(address);
  }
  return addresses;
}

bool WriteAll(int fd, const void* data, size_t size) {
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t count = write(fd, bytes, size);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return false;
    bytes += count;
    size -= static_cast<size_t>(count);
  }
  return true;
}

// The child's part: the lookup, its addresses down the pipe as they are in memory (parent and
// child are the same program), and an exit code that says whether there were any.
[[noreturn]] void LookUpInChild(const std::string& host, const std::string& port, int pipeOut) {
  // This comes first: until then the child has the parent's handler and wake-up pipe, and a signal
  // to the child would wake the parent.
  HangupSignals::ResetForChild();
  const addrinfo hints = StreamHints(0);
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0 || found == nullptr) {
    _exit(kLookupFailed);
  }
  const std::vector<HostAddress> addresses = Addresses(found);
  for (const HostAddress& address : addresses) {
    // Records already written do no harm, because the nonzero exit code makes the parent discard
    // them.
    if (!WriteAll(pipeOut, &address, sizeof address)) _exit(kLookupFailed);
  }
  _exit(addresses.empty() ? kLookupFailed : 0);
}

void KillAndReap(pid_t child) {
  kill(child, SIGKILL);
  while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
  }
}

NameLookupResult LookUpAbandonably(const std::string& host, const std::string& port,
                                   int64_t deadlineMs, const Clock& clock, Waiter& waiter) {
  NameLookupResult result;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return result;
  UniqueFd fromChild(fds[0]);
  UniqueFd toParent(fds[1]);
  const pid_t child = fork();
  if (child < 0) return result;
  if (child == 0) {
    fromChild.Reset();
    LookUpInChild(host, port, toParent.Get());
  }
  // The parent must let go of its own write end, or the read below would never see end of file
  // when the child exits.
  toParent.Reset();
  std::string received;
  // Ready once the child's answer can be read or the child closed its end.
  DescriptorWatch answer(fromChild.Get());
  for (;;) {
    if (clock.MonotonicMs() >= deadlineMs) {
      result.outcome = NameLookupResult::Outcome::TimedOut;
      break;
    }
    if (HangupSignals::Raised()) {
      result.outcome = NameLookupResult::Outcome::CalledOff;
      break;
    }
    waiter.WaitUntil(deadlineMs, {Watch{&answer, true}});
    // The read end is a blocking descriptor, so reading before it is ready could sleep past the
    // deadline.
    if (!answer.TakeReady()) continue;
    char chunk[1024];
    const ssize_t count = read(fromChild.Get(), chunk, sizeof chunk);
    if (count < 0 && errno == EINTR) continue;
    if (count > 0) {
      // Bytes beyond the limit are still read but dropped, so a child with more to write does not
      // block on a full pipe.
      if (received.size() < kMostAddresses * sizeof(HostAddress)) {
        received.append(chunk, static_cast<size_t>(count));
      }
      continue;
    }
    // The child is done: its exit code says whether the name was found.
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // Division drops a cut-off record: with 144-byte records, 300 bytes give 2 addresses.
    const size_t whole = received.size() / sizeof(HostAddress);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && whole > 0) {
      result.outcome = NameLookupResult::Outcome::Found;
      result.addresses.resize(whole);
      std::memcpy(result.addresses.data(), received.data(), whole * sizeof(HostAddress));
    }
    return result;
  }
  // Only the two breaks lead here; the path that read to the end has already reaped the child.
  KillAndReap(child);
  return result;
}

}  // namespace

NameLookupResult LookUpHost(const std::string& host, uint16_t port, int64_t deadlineMs,
                            const Clock& clock, Waiter& waiter) {
  const std::string portText = std::to_string(port);
  // With AI_NUMERICHOST getaddrinfo refuses a name instead of looking it up, so this call does not
  // wait for a server.
  const addrinfo hints = StreamHints(AI_NUMERICHOST);
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), portText.c_str(), &hints, &found) == 0 && found != nullptr) {
    NameLookupResult result;
    result.addresses = Addresses(found);
    freeaddrinfo(found);
    result.outcome = result.addresses.empty() ? NameLookupResult::Outcome::Unknown
                                              : NameLookupResult::Outcome::Found;
    return result;
  }
  if (HangupSignals::Raised()) return {NameLookupResult::Outcome::CalledOff, {}};
  return LookUpAbandonably(host, portText, deadlineMs, clock, waiter);
}

}  // namespace platform
