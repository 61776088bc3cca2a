// Messages on Linux (and other POSIX systems).
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/os.h"
#include "platform/text.h"

namespace platform {

namespace os {

Error LastError() { return static_cast<Error>(errno); }

std::string Why(const std::string& what, Error error) {
  return what + ": " + std::strerror(static_cast<int>(error));
}

std::string Shown(const std::filesystem::path& path) { return path.string(); }

}  // namespace os

void OpenClosedStandardStreams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) {
      continue;
    }
    // The lowest free number: this one, since those below are open by now.
    const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened > fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
}

void Complain(const std::string& line) { std::fprintf(stderr, "purumokka: %s\n", line.c_str()); }

}  // namespace platform
