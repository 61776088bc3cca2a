// Loaded into the game with LD_PRELOAD by the end-to-end tests: a disk that
// takes its time. Flushing a file the size of the record first waits
// SLOW_FSYNC_SECONDS; SLOW_FSYNC_MARK names a file that gets a line as each
// such flush begins, so that a test knows a save is under way.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

constexpr off_t kRecordBytes = 4'000'044;

void Mark() {
  const char* mark = std::getenv("SLOW_FSYNC_MARK");
  if (mark == nullptr) {
    return;
  }
  const int fd = open(mark, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd >= 0) {
    const ssize_t ignored = write(fd, "fsync\n", 6);
    (void)ignored;
    close(fd);
  }
}

void Wait() {
  const char* seconds = std::getenv("SLOW_FSYNC_SECONDS");
  const double wait = seconds != nullptr ? std::atof(seconds) : 0;
  timespec left{static_cast<time_t>(wait),
                static_cast<long>((wait - static_cast<time_t>(wait)) * 1e9)};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

}  // namespace

extern "C" int fsync(int fd) {
  using Fsync = int (*)(int);
  static const auto real = reinterpret_cast<Fsync>(dlsym(RTLD_NEXT, "fsync"));
  struct stat st {};
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == kRecordBytes) {
    Mark();
    Wait();
  }
  return real(fd);
}
