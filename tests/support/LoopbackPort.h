#pragma once
// A TCP port on 127.0.0.1 that was free a moment ago (bound, read back, closed), for tests that
// need a port nothing listens on or one to start a server at. 0 when no port could be bound.

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kelvara::testing {

inline int unusedLoopbackPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return 0;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
                     ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0;
  ::close(fd);
  return bound ? ntohs(addr.sin_port) : 0;
}

}  // namespace kelvara::testing
