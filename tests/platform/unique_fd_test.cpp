/*
 * Checks who closes a descriptor and when, by asking the kernel whether the number is still open
 * after an owner is destroyed, reset, moved from, released or closed. The last test covers the
 * error that Close returns and the errno that a destructor must leave alone.
 */
#include "platform/unique_fd.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace {

using platform::UniqueFd;

bool IsOpen(int fd) {
  // Looks at the number only, so a closed descriptor would seem open again if another open had
  // reused it.
  return fcntl(fd, F_GETFD) != -1;
}

// A fresh descriptor of our own.
int OpenNull() {
  return open("/dev/null", O_RDONLY | O_CLOEXEC);
}

TEST(UniqueFdTest, ClosesWhatItOwnsOnEveryWayOut) {
  const int fd = OpenNull();
  ASSERT_GE(fd, 0);
  { UniqueFd owner(fd); }
  EXPECT_FALSE(IsOpen(fd)) << "destroyed";

  const int a = OpenNull();
  const int b = OpenNull();
  UniqueFd owner(a);
  owner.Reset(b);
  EXPECT_FALSE(IsOpen(a)) << "replaced";
  EXPECT_TRUE(IsOpen(b));
  owner.Reset(b);  // the same descriptor again is kept, not closed
  EXPECT_TRUE(IsOpen(b));
  owner.Reset();
  EXPECT_FALSE(IsOpen(b)) << "reset";
  EXPECT_FALSE(owner.IsOpen());
}

TEST(UniqueFdTest, MovesHandOwnershipOnOnce) {
  const int fd = OpenNull();
  UniqueFd first(fd);
  UniqueFd second(std::move(first));
  EXPECT_EQ(first.Get(), -1);
  EXPECT_EQ(second.Get(), fd);

  const int other = OpenNull();
  UniqueFd third(other);
  third = std::move(second);
  EXPECT_FALSE(IsOpen(other)) << "what the target held is closed";
  EXPECT_EQ(third.Get(), fd);
  UniqueFd& alias = third;
  third = std::move(alias);
  EXPECT_TRUE(IsOpen(fd)) << "a move onto itself keeps it";

  const int released = third.Release();
  EXPECT_EQ(released, fd);
  EXPECT_FALSE(third.IsOpen());
  EXPECT_TRUE(IsOpen(fd)) << "released, not closed";
  // After Release no owner closes it, so the test has to.
  close(released);
}

TEST(UniqueFdTest, CloseReportsTheErrorAndAClosingOnTheWayOutKeepsErrno) {
  UniqueFd none;
  EXPECT_EQ(none.Close(), 0);
  UniqueFd fd(OpenNull());
  EXPECT_EQ(fd.Close(), 0);
  EXPECT_FALSE(fd.IsOpen());

  // A number that is no open descriptor: the close fails with EBADF, and says so.
  UniqueFd stale(1 << 20);
  EXPECT_EQ(stale.Close(), EBADF);

  {
    UniqueFd owner(OpenNull());
    // Set while the owner is still alive, so its destructor closes the descriptor after this
    // assignment.
    errno = ENOSPC;
  }
  EXPECT_EQ(errno, ENOSPC) << "the error being reported survives the close";
}

}  // namespace
