// Messages on Linux (and other POSIX systems).
#include <errno.h>
#include <fcntl.h>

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

void Complain(const std::string& line) { std::fprintf(stderr, "purumokka: %s\n", line.c_str()); }

void KeepStandardStreamsOpen() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      // The lowest free number: this one.
      if (open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY) != fd) {
        return;
      }
    }
  }
}

}  // namespace platform
