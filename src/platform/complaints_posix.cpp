// Messages on Linux (and other POSIX systems).
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/complaints.h"
#include "platform/os.h"

namespace platform {

namespace os {

Error LastError() { return static_cast<Error>(errno); }

std::string Why(const std::string& what, Error error) {
  return what + ": " + std::strerror(static_cast<int>(error));
}

std::string Shown(const std::filesystem::path& path) { return path.string(); }

}  // namespace os

void Complain(const std::string& line) { std::fprintf(stderr, "purumokka: %s\n", line.c_str()); }

std::string HoldStandardError(const std::function<void()>& body) {
  // Text already buffered goes out to the real standard error first, or it would end up in the
  // held file.
  std::fflush(stderr);
  const int saved = dup(STDERR_FILENO);
  std::FILE* held = saved >= 0 ? std::tmpfile() : nullptr;
  // Without a spare descriptor or a temporary file, `body` still runs once: its messages go
  // straight out and the result is empty.
  if (held == nullptr || dup2(fileno(held), STDERR_FILENO) < 0) {
    if (held != nullptr) {
      std::fclose(held);
    }
    if (saved >= 0) {
      close(saved);
    }
    body();
    return "";
  }
  body();
  // Flushed while descriptor 2 still leads to the held file, so that buffered text lands there
  // too.
  std::fflush(stderr);
  dup2(saved, STDERR_FILENO);
  close(saved);
  std::string text(1024, '\0');
  // The duplicated descriptor shares its offset with `held`, so the writes left it at their end.
  // Only the first 1024 bytes are returned.
  std::rewind(held);
  text.resize(std::fread(text.data(), 1, text.size(), held));
  std::fclose(held);
  return text;
}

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
