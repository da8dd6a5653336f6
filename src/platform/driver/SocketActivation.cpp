/*
 * Finds and checks a listening socket passed in by the service manager. ParseHandover decides from
 * the two variables' texts whether a socket was meant for this process, and CheckListeningSocket
 * verifies the descriptor through its socket options. TakeHandedOverSocket combines them with the
 * real environment and prepares the descriptor for the server.
 */
#include "platform/driver/SocketActivation.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <string_view>

namespace drv {

namespace {

bool ParseCount(std::string_view text, long& out) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  // Only a whole, non-negative number passes: "12x" and "-1" are both refused.
  return ec == std::errc{} && end == text.data() + text.size() && out >= 0;
}

int SocketOption(int fd, int option) {
  int value = -1;
  socklen_t size = sizeof(value);
  // -1 on failure matches none of the expected values, so a descriptor that is not a socket fails
  // the check.
  return ::getsockopt(fd, SOL_SOCKET, option, &value, &size) == 0 ? value : -1;
}

}  // namespace

THandover ParseHandover(const char* listenPid, const char* listenFds, pid_t self) {
  long pid = 0;
  // Variables meant for another process (a parent that passed them on) are not ours.
  if (listenPid == nullptr || !ParseCount(listenPid, pid) || pid != self) return {};
  long count = 0;
  if (listenFds == nullptr || !ParseCount(listenFds, count)) {
    return {-1, "the service manager's LISTEN_FDS is not a count"};
  }
  // A count of zero means no handover rather than an error.
  if (count == 0) return {};
  if (count != 1) {
    return {-1, "the service manager handed over " + std::to_string(count) +
                    " sockets; the card service listens on one"};
  }
  return {kFirstHandedOverFd, {}};
}

std::string CheckListeningSocket(int fd) {
  if (SocketOption(fd, SO_DOMAIN) != AF_UNIX || SocketOption(fd, SO_TYPE) != SOCK_STREAM ||
      SocketOption(fd, SO_ACCEPTCONN) != 1) {
    return "descriptor " + std::to_string(fd) +
           " handed over by the service manager is not a listening local stream socket";
  }
  return {};
}

THandover TakeHandedOverSocket() {
  THandover handover =
      ParseHandover(std::getenv("LISTEN_PID"), std::getenv("LISTEN_FDS"), ::getpid());
  // Cleared before any check, so the variables are gone even when the handover is refused.
  for (const char* name : {"LISTEN_PID", "LISTEN_FDS", "LISTEN_FDNAMES"}) ::unsetenv(name);
  if (handover.fd < 0) return handover;
  handover.error = CheckListeningSocket(handover.fd);
  if (!handover.error.empty()) return {-1, handover.error};
  const int flags = ::fcntl(handover.fd, F_GETFL);
  ::fcntl(handover.fd, F_SETFL, flags | O_NONBLOCK);
  ::fcntl(handover.fd, F_SETFD, FD_CLOEXEC);
  return handover;
}

}  // namespace drv
