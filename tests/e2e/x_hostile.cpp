// Another X client, as hostile as any client may be, for the end-to-end
// tests of the game's frame in shared memory:
//   x_hostile detach WINDOW   detaches every shared-memory segment of the X
//                             clients other than WINDOW's own and itself
//   x_hostile free-gc WINDOW  frees their graphics contexts likewise
//   x_hostile decoys N -- COMMAND...
//                             makes N segments of 4096 bytes in its IPC
//                             namespace, kept, then runs COMMAND (an X server
//                             to which they are what those numbers name)
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <X11/Xlibint.h>
#include <X11/extensions/XShm.h>

// Clients and ids a client has made, at most, that are tried: a test's X
// server has a few clients, the game's connections a few dozen ids.
constexpr XID kClients = 64;
constexpr XID kIds = 1024;

int Ignore(Display*, XErrorEvent*) { return 0; }

int Decoys(int count, char** command) {
  for (int i = 0; i < count; ++i) {
    const int id = shmget(IPC_PRIVATE, 4096, IPC_CREAT | 0600);
    void* memory = id >= 0 ? shmat(id, nullptr, 0) : reinterpret_cast<void*>(-1);
    if (memory == reinterpret_cast<void*>(-1)) {
      perror("x_hostile: shmget");
      return 1;
    }
    memset(memory, 0x40, 4096);
    shmdt(memory);
  }
  execvp(command[0], command);
  perror("x_hostile: exec");
  return 127;
}

int main(int argc, char** argv) {
  if (argc >= 5 && strcmp(argv[1], "decoys") == 0 && strcmp(argv[3], "--") == 0) {
    return Decoys(atoi(argv[2]), argv + 4);
  }
  const bool detach = argc == 3 && strcmp(argv[1], "detach") == 0;
  if (argc != 3 || (!detach && strcmp(argv[1], "free-gc") != 0)) {
    fprintf(stderr, "usage: x_hostile detach|free-gc WINDOW | decoys N -- COMMAND...\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    fprintf(stderr, "x_hostile: cannot open the display\n");
    return 1;
  }
  XSetErrorHandler(Ignore);
  if (detach && !XShmQueryExtension(display)) {
    fprintf(stderr, "x_hostile: no MIT-SHM\n");
    return 1;
  }
  const XID mask = display->resource_mask;
  const XID windowsClient = strtoul(argv[2], nullptr, 0) & ~mask;
  for (XID client = 1; client < kClients; ++client) {
    const XID base = client * (mask + 1);
    if (base == display->resource_base || base == windowsClient) {
      continue;
    }
    for (XID id = base; id < base + kIds; ++id) {
      if (detach) {
        XShmSegmentInfo segment{};
        segment.shmseg = id;
        XShmDetach(display, &segment);
      } else {
        auto* other = static_cast<GC>(calloc(1, sizeof(*GC{})));  // XFreeGC frees it
        other->gid = id;
        XFreeGC(display, other);
      }
    }
    XSync(display, False);
  }
  XCloseDisplay(display);
  return 0;
}
