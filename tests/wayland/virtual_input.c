#define _GNU_SOURCE
// A pointer and a keyboard for a headless compositor that has none: through
// wlroots' virtual pointer and virtual keyboard (sway), or KWin's fake input,
// connected for the whole test: a device that comes and goes is seen as a
// change of focus. It can also open a window of its own, to take the focus
// from the game. Commands, one a line on standard input, each answered "ok"
// once the compositor has taken it (with --window-only, only the window's):
//   move X Y W H   the pointer to X, Y of a W x H layout (logical pixels)
//   key CODE       an evdev key code pressed and released
//   press CODE / release CODE
//   button CODE 1 / button CODE 0   a pointer button (BTN_LEFT 272) down, up
//   window         a small window of this client's, which takes the focus
//   close          that window gone
#include <linux/input-event-codes.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include "fake-input-client-protocol.h"
#include "virtual-keyboard-unstable-v1-client-protocol.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

static struct wl_seat* seat;
static struct wl_compositor* compositor;
static struct wl_shm* shm;
static struct xdg_wm_base* wm_base;
static struct zwlr_virtual_pointer_manager_v1* pointers;
static struct zwp_virtual_keyboard_manager_v1* keyboards;
static struct org_kde_kwin_fake_input* fake;

// `surface` also tells whether the window is open. Closing resets only this pointer, so test it
// and not the four below.
static struct wl_surface* surface;
static struct xdg_surface* xdg;
static struct xdg_toplevel* toplevel;
static struct wl_buffer* buffer;
static int configured;

static void global(void* data, struct wl_registry* registry, uint32_t name, const char* interface,
                   uint32_t version) {
  (void)data;
  if (strcmp(interface, wl_seat_interface.name) == 0) {
    seat = wl_registry_bind(registry, name, &wl_seat_interface, 1);
  } else if (strcmp(interface, wl_compositor_interface.name) == 0) {
    compositor = wl_registry_bind(registry, name, &wl_compositor_interface, 1);
  } else if (strcmp(interface, wl_shm_interface.name) == 0) {
    shm = wl_registry_bind(registry, name, &wl_shm_interface, 1);
  } else if (strcmp(interface, xdg_wm_base_interface.name) == 0) {
    wm_base = wl_registry_bind(registry, name, &xdg_wm_base_interface, 1);
  } else if (strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0) {
    pointers = wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1);
  } else if (strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0) {
    keyboards = wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1);
  } else if (strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 && version >= 4) {
    fake = wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 4);
  }
}

// Does nothing, but must exist: libwayland aborts when an event arrives for a listener whose
// handler is NULL.
static void global_remove(void* data, struct wl_registry* registry, uint32_t name) {
  (void)data;
  (void)registry;
  (void)name;
}

static const struct wl_registry_listener registry_listener = {global, global_remove};

static void ping(void* data, struct xdg_wm_base* base, uint32_t serial) {
  (void)data;
  // A compositor may take a client that does not answer for a hung one.
  xdg_wm_base_pong(base, serial);
}

static const struct xdg_wm_base_listener wm_base_listener = {ping};

static void configure(void* data, struct xdg_surface* surface_of, uint32_t serial) {
  (void)data;
  // The order is fixed by xdg-shell: a buffer may be attached only after the first configure has
  // been acknowledged. Later configures attach the same buffer again, so the window stays 64 x 64
  // whatever size is suggested.
  xdg_surface_ack_configure(surface_of, serial);
  wl_surface_attach(surface, buffer, 0, 0);
  wl_surface_commit(surface);
  configured = 1;
}

static const struct xdg_surface_listener xdg_listener = {configure};

// A grey 64 x 64 picture in shared memory.
static struct wl_buffer* grey_buffer(void) {
  // Four bytes a pixel: a stride of 256 and 16,384 bytes in all.
  const int w = 64, h = 64, stride = w * 4, size = stride * h;
  int fd = memfd_create("virtual-input-window", 0);
  if (fd < 0 || ftruncate(fd, size) != 0) {
    return NULL;
  }
  void* pixels = mmap(NULL, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (pixels == MAP_FAILED) {
    return NULL;
  }
  memset(pixels, 0x80, size);
  munmap(pixels, size);
  struct wl_shm_pool* pool = wl_shm_create_pool(shm, fd, size);
  struct wl_buffer* made = wl_shm_pool_create_buffer(pool, 0, w, h, stride, WL_SHM_FORMAT_XRGB8888);
  // The buffer keeps the pool's memory alive, and libwayland sends a duplicate of the descriptor,
  // so both can be let go here.
  wl_shm_pool_destroy(pool);
  close(fd);
  return made;
}

static int give_keymap(struct zwp_virtual_keyboard_v1* keyboard) {
  struct xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  struct xkb_rule_names names = {NULL, NULL, "us", NULL, NULL};
  struct xkb_keymap* keymap =
      context != NULL ? xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS)
                      : NULL;
  char* text = keymap != NULL ? xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1) : NULL;
  if (text == NULL) {
    return -1;
  }
  const size_t size = strlen(text) + 1;
  int fd = memfd_create("virtual-input-keymap", 0);
  if (fd < 0 || write(fd, text, size) != (ssize_t)size) {
    return -1;
  }
  zwp_virtual_keyboard_v1_keymap(keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd, (uint32_t)size);
  close(fd);
  free(text);
  xkb_keymap_unref(keymap);
  xkb_context_unref(context);
  return 0;
}

// KWin's fake input, when the compositor offers it, else wlroots' devices.
static void move(struct zwlr_virtual_pointer_v1* pointer, uint32_t time, unsigned x, unsigned y,
                 unsigned w, unsigned h) {
  if (fake != NULL) {
    org_kde_kwin_fake_input_pointer_motion_absolute(fake, wl_fixed_from_int((int)x),
                                                    wl_fixed_from_int((int)y));
    return;
  }
  zwlr_virtual_pointer_v1_motion_absolute(pointer, time, x, y, w, h);
  zwlr_virtual_pointer_v1_frame(pointer);
}

static void button(struct zwlr_virtual_pointer_v1* pointer, uint32_t time, unsigned code,
                   uint32_t state) {
  if (fake != NULL) {
    org_kde_kwin_fake_input_button(fake, code, state);
    return;
  }
  zwlr_virtual_pointer_v1_button(pointer, time, code, state);
  zwlr_virtual_pointer_v1_frame(pointer);
}

static void key(struct zwp_virtual_keyboard_v1* keyboard, uint32_t time, unsigned code,
                uint32_t state) {
  if (fake != NULL) {
    org_kde_kwin_fake_input_keyboard_key(fake, code, state);
    return;
  }
  zwp_virtual_keyboard_v1_key(keyboard, time, code, state);
}

int main(int argc, char** argv) {
  // --window-only: no devices, for a compositor that is driven otherwise.
  const int window_only = argc > 1 && strcmp(argv[1], "--window-only") == 0;
  struct wl_display* display = wl_display_connect(NULL);
  if (display == NULL) {
    fprintf(stderr, "virtual_input: no Wayland display\n");
    return 1;
  }
  struct wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &registry_listener, NULL);
  wl_display_roundtrip(display);
  if (!window_only && fake == NULL && (seat == NULL || pointers == NULL || keyboards == NULL)) {
    fprintf(stderr, "virtual_input: the compositor offers no virtual pointer or keyboard\n");
    return 1;
  }
  if (wm_base != NULL) {
    xdg_wm_base_add_listener(wm_base, &wm_base_listener, NULL);
  }
  struct zwlr_virtual_pointer_v1* pointer = NULL;
  struct zwp_virtual_keyboard_v1* keyboard = NULL;
  if (fake != NULL && !window_only) {
    org_kde_kwin_fake_input_authenticate(fake, "virtual_input", "the game's tests");
  } else if (!window_only) {
    pointer = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(pointers, seat);
    keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(keyboards, seat);
    if (give_keymap(keyboard) != 0) {
      fprintf(stderr, "virtual_input: no keymap\n");
      return 1;
    }
  }
  wl_display_roundtrip(display);
  setvbuf(stdout, NULL, _IOLBF, 0);
  printf("ready\n");
  char line[256];
  uint32_t time = 0;
  while (fgets(line, sizeof line, stdin) != NULL) {
    unsigned x = 0, y = 0, w = 0, h = 0, code = 0, down = 0;
    time += 10;
    if (sscanf(line, "move %u %u %u %u", &x, &y, &w, &h) == 4) {
      move(pointer, time, x, y, w, h);
    } else if (sscanf(line, "key %u", &code) == 1) {
      key(keyboard, time, code, WL_KEYBOARD_KEY_STATE_PRESSED);
      key(keyboard, time + 5, code, WL_KEYBOARD_KEY_STATE_RELEASED);
    } else if (sscanf(line, "press %u", &code) == 1) {
      key(keyboard, time, code, WL_KEYBOARD_KEY_STATE_PRESSED);
    } else if (sscanf(line, "release %u", &code) == 1) {
      key(keyboard, time, code, WL_KEYBOARD_KEY_STATE_RELEASED);
    } else if (sscanf(line, "button %u %u", &code, &down) == 2) {
      button(pointer, time, code,
             down ? WL_POINTER_BUTTON_STATE_PRESSED : WL_POINTER_BUTTON_STATE_RELEASED);
    } else if (strncmp(line, "window", 6) == 0 && surface == NULL && wm_base != NULL) {
      buffer = grey_buffer();
      surface = wl_compositor_create_surface(compositor);
      xdg = xdg_wm_base_get_xdg_surface(wm_base, surface);
      xdg_surface_add_listener(xdg, &xdg_listener, NULL);
      toplevel = xdg_surface_get_toplevel(xdg);
      xdg_toplevel_set_app_id(toplevel, "virtual-input");
      configured = 0;
      wl_surface_commit(surface);
      // Answered once the window has its picture, so that it shows.
      while (!configured && wl_display_roundtrip(display) >= 0) {
      }
    } else if (strncmp(line, "close", 5) == 0 && surface != NULL) {
      xdg_toplevel_destroy(toplevel);
      xdg_surface_destroy(xdg);
      wl_surface_destroy(surface);
      wl_buffer_destroy(buffer);
      surface = NULL;
    } else {
      printf("unknown: %s", line);
      continue;
    }
    if (wl_display_roundtrip(display) < 0) {
      fprintf(stderr, "virtual_input: lost the compositor\n");
      return 1;
    }
    printf("ok\n");
  }
  wl_display_disconnect(display);
  return 0;
}
