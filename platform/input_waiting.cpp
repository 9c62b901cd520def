/*
 * Asks the source about buffered input first, and polls its descriptor only when there is none.
 */
#include "platform/input_waiting.h"

#include <poll.h>

#include <cerrno>

namespace platform {

bool InputWaiting(const InputSource& source) {
  if (source.HasPendingInput()) return true;
  const int fd = source.PollDescriptor();
  if (fd < 0) return false;
  pollfd ready{fd, POLLIN, 0};
  int events;
  do {
    events = poll(&ready, 1, 0);
  } while (events < 0 && errno == EINTR);
  // An invalid descriptor (POLLNVAL) counts as input; a failed poll does not.
  return events > 0 && (ready.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) != 0;
}

}  // namespace platform
