// Messages on Linux (and other POSIX systems).
#include <errno.h>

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

}  // namespace platform
