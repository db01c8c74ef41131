// Holds many idle or half-open connections to one loopback HTTP server, for
// bench/server/load.sh: a third send nothing, a third half a request head,
// a third one whole request whose answer is left unread (an idle keep-alive
// connection). Prints "held N" once they are open, keeps them until its
// standard input closes, then prints how many the server had not closed.
//
//   hold_connections PORT COUNT        (127.0.0.1 only)
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: hold_connections PORT COUNT\n");
    return 2;
  }
  const int port = std::atoi(argv[1]);
  const int count = std::atoi(argv[2]);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const char* requests[] = {"", "GET /wubi/%CE", "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"};
  std::vector<int> fds;
  for (int i = 0; i < count; ++i) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      std::fprintf(stderr, "hold_connections: connection %d: %s\n", i, std::strerror(errno));
      if (fd >= 0) ::close(fd);
      break;
    }
    const char* request = requests[i % 3];
    if (*request != '\0' && ::send(fd, request, std::strlen(request), MSG_NOSIGNAL) < 0) {
      ::close(fd);
      continue;
    }
    fds.push_back(fd);
  }
  std::printf("held %zu\n", fds.size());
  std::fflush(stdout);
  char b[4096];
  while (::read(STDIN_FILENO, b, sizeof b) > 0) {
  }
  // Still open: no end of stream from the server (unread answers are read
  // past).
  size_t open = 0;
  for (const int fd : fds) {
    bool closed = false;
    for (;;) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 0) <= 0) break;
      const ssize_t n = ::recv(fd, b, sizeof b, MSG_DONTWAIT);
      if (n <= 0) {
        closed = true;
        break;
      }
    }
    open += closed ? 0 : 1;
    ::close(fd);
  }
  std::printf("still open %zu\n", open);
  return 0;
}
