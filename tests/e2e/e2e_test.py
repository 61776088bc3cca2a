#!/usr/bin/env python3
"""The real game in a real window: Xvfb, openbox, xdotool and screenshots.

Each case starts the built game in a temporary folder holding a copy of DATA/
and an empty SYSTEM/, drives it as a player would and checks what a player
would see or keep. Prints one line per case with its time, then a summary.
The cases the Windows build passes too are in cases.py; here they run with
the Linux timing profile, followed by those only the Linux program has.
"""
import argparse
import ctypes
import os
import pwd
import signal
import subprocess
import shutil
import sys
import tempfile
import time

import cases
from cases import LINUX, prepared_record
from xdesk import (CAPTION, SCREEN_H, SCREEN_W, Desktop, Failure, Game, check, count_pixels,
                   is_red, is_white, run_cases, uneven_blocks, wait_for)
from harness import a_copy_elsewhere  # noqa: E402


def slow_disk_game(desktop, args, seconds, record):
    """A game whose every save is held `seconds` by the disk (the LD_PRELOAD
    shim holds the record's flush); game.save_began shows once one is held."""
    game = Game(desktop, args.game, args.data, record=record)
    game.save_began = os.path.join(game.folder, "save-began")
    game.env.update(LD_PRELOAD=args.slow_fsync, SLOW_FSYNC_SECONDS=str(seconds),
                    SLOW_FSYNC_MARK=game.save_began)
    return game.start()


def hit_and_wait_for_its_save(desktop, game, p):
    """A play that ends at once on the dots' corner; returns once its save is
    being held by the disk."""
    game.mouse(0, 0)
    time.sleep(p.settle)
    p.press(desktop, game, "Return")
    wait_for(lambda: os.path.exists(game.save_began), p.react, "the hit's save to begin")


def destroy_window(desktop, window):
    """XDestroyWindow from another client: the game's next request on its
    window fails with BadWindow."""
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDestroyWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(desktop.env["DISPLAY"].encode())
    check(display, "cannot open the display to destroy the window")
    x11.XDestroyWindow(display, int(window))
    x11.XSync(display, 0)
    x11.XCloseDisplay(display)


def case_second_copy_from_another_session(desktop, args, p):
    """Another session has another runtime folder, but the record is the same."""
    game = Game(desktop, args.game, args.data, record=prepared_record(10, 3)).start()
    other_runtime = tempfile.mkdtemp(prefix="purumokka-run-")
    try:
        before = game.record_bytes()
        started = time.monotonic()
        second = Game(desktop, args.game, args.data, folder=game.folder)
        second.start(expect_window=False, runtime=other_runtime)
        second.exited_cleanly(started, p.end, "a second copy from another session")
        check(desktop.windows_named(CAPTION) == [game.window], "second copy opened a window")
        check(game.record_bytes() == before, "second copy touched the record")
    finally:
        shutil.rmtree(other_runtime, ignore_errors=True)
        game.cleanup()


CO_USER = "purumokka-co-user"


def case_a_co_user_locks_the_record_folder(desktop, args, p):
    """A co-user who can only read the player's 0755 SYSTEM holds a lock on
    it: the game starts all the same, and keeps its record."""
    if os.getuid() != 0:
        print("         (skipped: a co-user needs root, to be made with useradd)")
        return
    try:
        pwd.getpwnam(CO_USER)
    except KeyError:
        subprocess.run(["useradd", "--system", "--no-create-home", "--shell", "/usr/sbin/nologin",
                        CO_USER], check=True)
    game = Game(desktop, args.game, args.data)
    system = os.path.dirname(game.record)
    for folder in (game.folder, system):
        os.chmod(folder, 0o755)
    # In a process group of its own, which ends whole with the case.
    holder = subprocess.Popen(["runuser", "-u", CO_USER, "--", "flock", "--nonblock", system,
                               "sh", "-c", "echo held; exec sleep 600"],
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                              start_new_session=True)
    try:
        said = holder.stdout.readline().strip()
        check(said == "held", f"the co-user could not lock the folder: {said}")
        game.start()
        game.mouse(0, 0)
        time.sleep(p.settle)
        p.press(desktop, game, "Return")
        # With the cursor on the dots' corner the first frames hit.
        wait_for(game.record_identity, p.react, "the record after the hit")
    finally:
        os.killpg(holder.pid, signal.SIGKILL)
        holder.wait()
        game.cleanup()


def case_no_display(desktop, args, p):
    """Without a display the game says so and ends with 1; it never runs unseen."""
    for display in (None, ":987"):
        env = {k: v for k, v in desktop.env.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        if display:
            env["DISPLAY"] = display
        game = Game(desktop, args.game, args.data)
        try:
            game.start(expect_window=False, env=env)
            rc = game.process.wait(timeout=p.end)
            err = game.process.stderr.read().decode()
            check(rc != 0, f"DISPLAY={display}: exit status {rc}")
            check("display" in err, f"DISPLAY={display}: said {err!r}")
            game.start()  # and a proper start right after is not blocked
        finally:
            game.cleanup()


def case_quick_tap(desktop, args, p):
    """A tap of Return shorter than a frame still starts the play."""
    for attempt in range(5):
        game = Game(desktop, args.game, args.data).start()
        try:
            game.mouse(400, 300)
            time.sleep(0.3)
            desktop.xdotool("key", "Return")  # press and release at once
            x, y, _, _ = game.client_box()
            wait_for(lambda: count_pixels(desktop.screenshot((x, y, 420, 32))[0], is_white) > 50,
                     p.react, f"the score line after tap {attempt + 1}", interval=0.1)
        finally:
            game.cleanup()


def case_away_from_data(desktop, args, p):
    """Started where no DATA/ can be found: it says which sprite, and ends with 1."""
    lonely = tempfile.mkdtemp(prefix="purumokka-alone-")
    start_in = tempfile.mkdtemp(prefix="purumokka-elsewhere-")
    try:
        binary = shutil.copy(args.game, lonely)
        env = dict(desktop.env, XDG_RUNTIME_DIR=desktop.runtime, XDG_DATA_HOME=lonely)
        process = subprocess.Popen([binary], cwd=start_in, env=env, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE)
        rc = process.wait(timeout=p.end)
        err = process.stderr.read().decode()
        check(rc == 1, f"exit status {rc}")
        check("赤点.png" in err, f"said {err!r}")
        check(err.count("cannot load") == 1, f"one sentence for one problem: {err!r}")
        check(os.listdir(start_in) == [], "wrote into the folder it was started from")
    finally:
        shutil.rmtree(lonely, ignore_errors=True)
        shutil.rmtree(start_in, ignore_errors=True)


def case_small_screen(desktop, args, p):
    """On a screen too small for the field's window the window shrinks, its
    shape kept, until it fits with the window manager's frame: no row of the
    field is off the screen, where a dot could hit the pudding unseen."""
    for width, height in ((640, 480), (800, 600), (1024, 600)):
        small = Desktop(width, height)
        game = None
        try:
            game = Game(small, args.game, args.data).start()
            placed = []

            def whole_window_on_screen():
                x, y, w, h = placed[:] = game.client_box()
                extents = small.run("xprop", "-id", game.window, "_NET_FRAME_EXTENTS")
                left, right, top, bottom = [int(v) for v in extents.split("=")[1].split(",")]
                placed.append((left, right, top, bottom))
                return (x - left >= 0 and y - top >= 0 and x + w + right <= width
                        and y + h + bottom <= height)
            try:
                wait_for(whole_window_on_screen, p.react, "the window within the screen",
                         interval=0.2)
            except Failure:
                raise Failure(f"{width} x {height}: the client {placed[2]} x {placed[3]} at "
                              f"{placed[0]}, {placed[1]} with the frame {placed[4]} (left, "
                              "right, top, bottom) reaches past the screen") from None
            _, _, w, h = placed[:4]
            check(abs(3 * w - 4 * h) <= 4 and w >= 400, f"{width} x {height}: client {w} x {h}")
        finally:
            if game:
                game.cleanup()
            small.close()


def case_sigterm(desktop, args, p):
    game = Game(desktop, args.game, args.data, record=prepared_record(10, 3)).start()
    try:
        before = game.record_bytes()
        time.sleep(0.5)
        started = time.monotonic()
        game.process.send_signal(signal.SIGTERM)
        game.exited_cleanly(started, p.end, "SIGTERM")
        check(game.record_bytes() == before, "SIGTERM changed the record")
    finally:
        game.cleanup()


def case_focus_pauses(desktop, args, p):
    game = Game(desktop, args.game, args.data).start()
    other = None
    try:
        time.sleep(0.5)
        other = subprocess.Popen(["xmessage", "-geometry", "200x50+0+0", "elsewhere"],
                                 env=desktop.env, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL)
        other_window = wait_for(lambda: (desktop.windows_named("xmessage") or [None])[0],
                                p.react, "the other window")
        desktop.xdotool("windowactivate", "--sync", other_window)
        desktop.xdotool("windowfocus", "--sync", other_window)
        time.sleep(0.3)
        first, _ = game.field()
        time.sleep(1.0)
        second, _ = game.field()
        check(first == second, "the field changed while the game had no focus")

        # A window dragged across the paused game leaves nothing behind.
        x, y, _, _ = game.client_box()
        desktop.xdotool("windowmove", "--sync", other_window, x + 300, y + 250)
        time.sleep(0.3)
        desktop.xdotool("windowmove", "--sync", other_window, 0, 0)
        time.sleep(0.3)
        uncovered, _ = game.field()
        check(uncovered == second, "the paused game was not repainted where it was uncovered")

        desktop.xdotool("windowactivate", "--sync", game.window)
        desktop.xdotool("windowfocus", "--sync", game.window)
        wait_for(lambda: game.field()[0] != second, p.react, "the game to resume", interval=0.1)
    finally:
        if other:
            other.kill()
            other.wait()
        game.cleanup()


def case_every_ending_waits_for_the_save(desktop, args, p):
    """Ended 0.3 s into the save of a hit (held 3 s by the disk), in each way a
    game can be ended from outside, in a window or in full screen: the play is
    in the record all the same."""
    hold = 3
    lost = "lost the connection to the display"
    def f11(game, d):
        d.key("F11")

    def desktops_full_screen(game, d):
        d.run("wmctrl", "-i", "-r", game.window, "-b", "add,fullscreen")

    def destroy(game, d):
        destroy_window(d, game.window)

    endings = [
        # name, own desktop, way into full screen (or None), how, exit status, what it says
        ("SIGHUP", False, None, lambda game, d: game.process.send_signal(signal.SIGHUP), 0, ""),
        ("SIGQUIT", False, None, lambda game, d: game.process.send_signal(signal.SIGQUIT), 0, ""),
        ("its window destroyed by another client", False, None, destroy, 0, ""),
        ("its window destroyed in F11's full screen", False, f11, destroy, 0, ""),
        ("its window destroyed in the desktop's full screen", False, desktops_full_screen,
         destroy, 0, ""),
        # XKillClient: the server closes the game's connection.
        ("its X connection killed", False, None,
         lambda game, d: d.xdotool("windowkill", game.window), 1, lost),
        ("the X server killed", True, None, lambda game, d: d.xvfb.kill(), 1, lost),
    ]
    failures = []
    for name, own_desktop, full_screen, end, status, words in endings:
        where = Desktop() if own_desktop else desktop
        game = None
        try:
            game = slow_disk_game(where, args, hold, record=prepared_record(10, 3))
            if full_screen:
                full_screen(game, where)
                wait_for(lambda: game.client_box()[2:] == (SCREEN_W, SCREEN_H), p.react,
                         f"{name}: the full screen")
            before = game.record_bytes()
            hit_and_wait_for_its_save(where, game, p)
            time.sleep(0.3)
            check(game.record_bytes() == before, f"{name}: the save was not held")
            started = time.monotonic()
            end(game, where)
            try:
                rc = game.process.wait(timeout=hold + p.end)
            except subprocess.TimeoutExpired:
                raise Failure(f"{name}: the game still runs after {hold + p.end} s") from None
            err = game.process.stderr.read().decode(errors="replace")
            check(rc == status, f"{name}: exit status {rc}, said {err!r}")
            check(words in err if words else err == "", f"{name}: said {err!r}")
            count, score = game.record_ints(11, 12 + 4)
            check(count == 4, f"{name}: play count {count}: the play was lost ({err!r})")
            check(score >= 0, f"{name}: score {score}")
            print(f"         ({name}: ended {time.monotonic() - started:.2f} s later)", flush=True)
        except Failure as e:
            failures.append(str(e))  # and on to the other endings
        finally:
            if game:
                game.cleanup()
            if own_desktop:
                where.close()
    check(not failures, "; ".join(failures))


def case_a_held_save_lets_the_window_go(desktop, args, p):
    """With the disk holding the save of a hit, Alt+F4 takes the window down at
    once; the game lives on until the save ends, unless a second SIGTERM comes,
    which ends it at once with a word that the play was not saved."""
    for hold, second_signal in ((25, False), (120, True)):
        game = slow_disk_game(desktop, args, hold, record=prepared_record(10, 3))
        try:
            before = game.record_bytes()
            hit_and_wait_for_its_save(desktop, game, p)
            time.sleep(0.3)
            closed = time.monotonic()
            desktop.xdotool("key", "--clearmodifiers", "alt+F4")
            wait_for(lambda: not desktop.windows_named(CAPTION), p.end,
                     "the window to go while the save is held")
            print(f"         (the window went {time.monotonic() - closed:.2f} s after Alt+F4)",
                  flush=True)
            check(game.process.poll() is None, "the game ended before its save")
            check(game.record_bytes() == before, "the save was not held")
            if not second_signal:
                game.exited_cleanly(closed, hold + p.end, "Alt+F4 during a held save")
                check(game.record_ints(11) == [4], "the play is not in the record")
                continue
            started = time.monotonic()
            game.process.send_signal(signal.SIGTERM)
            try:
                rc = game.process.wait(timeout=p.end)
            except subprocess.TimeoutExpired:
                raise Failure(f"a second SIGTERM: still running after {p.end} s") from None
            err = game.process.stderr.read().decode(errors="replace")
            check(rc == -signal.SIGTERM, f"a second SIGTERM: exit status {rc}")
            check("the last play was not saved" in err, f"a second SIGTERM: said {err!r}")
            check(game.record_bytes() == before, "the record changed")
            print(f"         (a second SIGTERM: ended {time.monotonic() - started:.2f} s later)",
                  flush=True)
        finally:
            game.cleanup()
# --- the field at the desktop's scale, and full screen -----------------------------

BIG_W, BIG_H = 3840, 2160


def load_xft_dpi(big, xft_dpi):
    """Xft.dpi loaded into the X server by xrdb, as GTK and Qt desktops do,
    or (None) no resources at all; a game started after it reads them."""
    if xft_dpi is None:
        subprocess.run(["xrdb", "-remove"], env=big.env, check=True)
    else:
        subprocess.run(["xrdb", "-load", "-"], input=f"Xft.dpi: {xft_dpi}\n", text=True,
                       env=big.env, check=True)


def scaled_desktop(xft_dpi=None):
    """A 3840 x 2160 desktop, with Xft.dpi loaded."""
    big = Desktop(BIG_W, BIG_H)
    load_xft_dpi(big, xft_dpi)
    return big


def scaled_game(big, args, gdk_scale=None):
    """The game on `big`, with GDK_SCALE set or surely unset."""
    return Game(big, args.game, args.data, env={"GDK_SCALE": gdk_scale}).start()


def wait_for_client(game, size, message, p):
    return wait_for(lambda: (lambda box: box if box[2:] == size else None)(game.client_box()),
                    p.react, message, interval=0.1)


def count_in(pixels, width, box, test):
    x, y, w, h = box
    return sum(count_pixels(pixels[((y + r) * width + x) * 3:((y + r) * width + x + w) * 3], test)
               for r in range(h))


def white_centre(pixels, width, box):
    """The middle of the white pixels in box, in screen pixels."""
    x0, y0, w, h = box
    xs = ys = n = 0
    for r in range(h):
        row = pixels[((y0 + r) * width + x0) * 3:((y0 + r) * width + x0 + w) * 3]
        for i in range(0, len(row), 3):
            if is_white(row[i], row[i + 1], row[i + 2]):
                xs += x0 + i // 3
                ys += y0 + r
                n += 1
    check(n > 1000, f"only {n} white pixels in {box}")
    return xs / n, ys / n


def check_full_screen_field(big, game, what, p):
    """The client covers the screen; the field is 2880 x 2160 at (480, 0)
    between black bands, the title where the field puts it. Returns where
    the title's white is."""
    wait_for_client(game, (BIG_W, BIG_H), f"{what}: a client area of the whole screen", p)
    bands = ((0, 0, 480, BIG_H), (3360, 0, 480, BIG_H))
    # The title, field (100, 250) to (600, 340), scaled 3.6 times.
    title = (480 + 360, 900, 1800, 324)
    shot = []

    def shown():
        """Once the game has shown a frame at the new size: the window's own
        black background alone, before it, has dark bands too."""
        shot[:] = big.screenshot()
        return (all(count_in(*shot, band, lambda r, g, b: r or g or b) == 0 for band in bands)
                and count_in(*shot, title, is_white) > 1000)
    wait_for(shown, p.react, f"{what}: black bands beside the field, the title in it",
             interval=0.2)
    pixels, width = shot
    cx, cy = white_centre(pixels, width, title)
    check(abs(cx - (480 + 350 * 3.6)) < 80 and abs(cy - 295 * 3.6) < 50,
          f"{what}: the title's middle is at {cx:.0f}, {cy:.0f}")
    return cx, cy


def case_desktop_scale(desktop, args, p):
    """The window at the desktop's scale: Xft.dpi, else GDK_SCALE, else 1;
    whole scales show each field pixel as an even block, also a scale a hair
    from a whole number (Xft.dpi 97)."""
    big = Desktop(BIG_W, BIG_H)
    try:
        for xft_dpi, gdk_scale, size, block in ((192, None, (1600, 1200), 2),
                                                (144, None, (1200, 900), 0),
                                                (97, None, (800, 600), 1),
                                                (None, "3", (2400, 1800), 3),
                                                (None, None, (800, 600), 1)):
            check_desktop_scale(big, args, p, xft_dpi, gdk_scale, size, block)
    finally:
        big.close()


def check_desktop_scale(big, args, p, xft_dpi, gdk_scale, size, block):
    what = f"Xft.dpi {xft_dpi}, GDK_SCALE {gdk_scale}"
    load_xft_dpi(big, xft_dpi)
    game = scaled_game(big, args, gdk_scale)
    try:
        x, y, w, h = game.client_box()
        check((w, h) == size, f"{what}: client area {w} x {h}, not {size[0]} x {size[1]}")
        extents = big.run("xprop", "-id", game.window, "_NET_FRAME_EXTENTS")
        left, right, top, bottom = [int(v) for v in extents.split("=")[1].split(",")]
        check(x - left >= 0 and y - top >= 0 and x + w + right <= BIG_W and
              y + h + bottom <= BIG_H, f"{what}: the window at {x}, {y} is not all on the screen")
        hints = big.run("xprop", "-id", game.window, "WM_NORMAL_HINTS")
        check(f"minimum size: {w} by {h}" in hints and f"maximum size: {w} by {h}" in hints,
              f"{what}: the window can be resized: {hints}")
        # The title's dots glow in over its first seconds.
        red = 1000 * max(block, 1) ** 2
        pixels = wait_for(lambda: (lambda f: f if count_pixels(f, is_red) > red else None)(
            game.field()[0]), p.title, f"{what}: red dots on the title", interval=0.5)
        if block > 1:
            uneven = uneven_blocks(pixels, w, h, block)
            check(uneven == 0, f"{what}: {uneven} rows of {block} x {block} blocks hold "
                               "more than one colour")
    finally:
        game.cleanup()


def is_caramel(r, g, b):
    return 170 < r < 225 and 110 < g < 165 and 60 < b < 110


def case_scaled_cursor(desktop, args, p):
    """At scale 2 the pudding sits under the cursor, and the corner still hits."""
    big = scaled_desktop(192)
    game = scaled_game(big, args)
    try:
        game.mouse(1200, 900)  # field (600, 450)
        time.sleep(p.settle)
        p.press(big, game, "Return")
        x, y, _, _ = game.client_box()
        near = (x + 1000, y + 700, 400, 400)

        def pudding():
            pixels, width = big.screenshot(near)
            found = [(i // 3) for i in range(0, len(pixels), 3)
                     if is_caramel(pixels[i], pixels[i + 1], pixels[i + 2])]
            return found if len(found) > 100 else None
        found = wait_for(pudding, p.react, "the pudding near the cursor", interval=0.2)
        cx = 1000 + sum(i % 400 for i in found) / len(found)
        cy = 700 + sum(i // 400 for i in found) / len(found)
        check(abs(cx - 1200) < 12 and abs(cy - 900) < 12,
              f"the pudding's middle is at {cx:.0f}, {cy:.0f}")

        # Dealt again in the corner, under the cursor moved to the scaled corner.
        game.mouse(1, 1)
        time.sleep(p.settle)
        p.press(big, game, "Right")
        wait_for(game.record_identity, p.react, "the record after the hit in the corner")
        check(game.record_ints(11) == [1], "the hit did not end the play")
    finally:
        game.cleanup()
        big.close()


def case_full_screen(desktop, args, p):
    """F11 and the desktop's own full-screen request show the same centred
    field; F11 and the request's end give the window back where it was. The
    play goes on across the switches, and Alt+F4 still ends the game."""
    big = scaled_desktop(192)
    game = scaled_game(big, args)
    try:
        windowed = game.client_box()
        check(windowed[2:] == (1600, 1200), f"client area {windowed[2:]}")
        x, y, _, _ = windowed
        title = (x + 200, y + 500, 1000, 180)  # field (100, 250) to (600, 340)
        wait_for(lambda: count_pixels(big.screenshot(title)[0], is_white) > 4000, p.title,
                 "the title faded in", interval=0.5)
        big.run("wmctrl", "-i", "-r", game.window, "-b", "add,fullscreen")
        by_desktop = check_full_screen_field(big, game, "the desktop's full screen", p)
        big.run("wmctrl", "-i", "-r", game.window, "-b", "remove,fullscreen")
        wait_for_client(game, (1600, 1200), "the window back after the desktop's full screen", p)
        p.press(big, game, "F11")
        by_f11 = check_full_screen_field(big, game, "F11", p)
        check(abs(by_f11[0] - by_desktop[0]) < 3 and abs(by_f11[1] - by_desktop[1]) < 3,
              f"the title at {by_f11} on F11, at {by_desktop} by the desktop")
        p.press(big, game, "F11")
        check(wait_for_client(game, (1600, 1200), "the window back after F11", p) == windowed,
              f"the window came back at {game.client_box()}, not {windowed}")
        big.run("wmctrl", "-i", "-r", game.window, "-b", "add,fullscreen")
        wait_for_client(game, (BIG_W, BIG_H), "the desktop's full screen", p)
        p.press(big, game, "F11")
        wait_for_client(game, (1600, 1200), "F11 leaving the desktop's full screen", p)

        # A play at level 0, the pudding in the corner the dots reach last,
        # through both switches: one point a frame, the same play.
        def to_far_corner():
            _, _, w, h = game.client_box()
            game.mouse(w - 2, h - 2)
        to_far_corner()
        time.sleep(p.settle)
        p.press(big, game, "Return")
        started = time.monotonic()
        time.sleep(0.5)
        p.press(big, game, "F11")
        wait_for_client(game, (BIG_W, BIG_H), "full screen during the play", p)
        to_far_corner()
        time.sleep(0.5)
        p.press(big, game, "F11")
        wait_for_client(game, (1600, 1200), "the window during the play", p)
        switched = time.monotonic()
        check(game.record_identity() is None, "the play ended during the switches")
        game.mouse(800, 600)
        wait_for(game.record_identity, 4 * p.react, "the play's hit", interval=0.1)
        ended = time.monotonic()
        count, score = game.record_ints(11, 13)
        check(count == 1, f"play count {count}: the switches started another play")
        check(30 * (switched - started) <= score <= 60 * (ended - started) + 60,
              f"score {score} for a play of {switched - started:.1f} s to the switches "
              f"and {ended - started:.1f} s in all")

        # Alt+Enter and Escape do nothing, in the window and in full screen.
        for size in ((1600, 1200), (BIG_W, BIG_H)):
            if size == (BIG_W, BIG_H):
                p.press(big, game, "F11")
                wait_for_client(game, size, "full screen before Alt+F4", p)
            big.xdotool("key", "--clearmodifiers", "alt+Return")
            p.press(big, game, "Escape")
            time.sleep(0.5)
            check(game.client_box()[2:] == size, f"Alt+Enter or Escape changed the {size} client")
        started = time.monotonic()
        big.xdotool("key", "--clearmodifiers", "alt+F4")
        game.exited_cleanly(started, p.end, "Alt+F4 in full screen")
    finally:
        game.cleanup()
        big.close()


def case_full_screen_answered_late(desktop, args, p):
    """A window manager that answers F11 late, as one on a busy desktop does
    (here it is stopped meanwhile): the game goes on in its window as it is
    until the answer comes, then shows the full screen asked for, even an
    answer later than the game waits for, and is given back where it was; a
    SIGTERM while an answer is awaited ends it with 0."""
    big = scaled_desktop(192)
    game = scaled_game(big, args)

    def answered_late(seconds, meanwhile=lambda: None):
        os.kill(big.wm.pid, signal.SIGSTOP)
        try:
            started = time.monotonic()
            p.press(big, game, "F11")
            meanwhile()
            time.sleep(max(0.0, started + seconds - time.monotonic()))
        finally:
            os.kill(big.wm.pid, signal.SIGCONT)
    try:
        windowed = game.client_box()
        x, y, w, h = windowed
        check((w, h) == (1600, 1200), f"client area {w} x {h}")
        title = (x + 200, y + 500, 1000, 180)  # field (100, 250) to (600, 340)
        wait_for(lambda: count_pixels(big.screenshot(title)[0], is_white) > 4000, p.title,
                 "the title faded in", interval=0.5)

        def still_the_window():
            time.sleep(0.5)  # SDL would have taken the window for the screen's size by now
            check(game.client_box() == windowed, f"the window is at {game.client_box()}")
            white = count_pixels(big.screenshot(title)[0], is_white)
            check(white > 4000, f"before the window manager answered, {white} white pixels "
                                "where the window shows the title: the frame of another size")
        answered_late(1.5, still_the_window)  # later than the game waits for an answer
        check_full_screen_field(big, game, "F11 answered 1.5 s late", p)
        time.sleep(1.0)
        check(held_full_screen(big, game), "the late answer's full screen was undone")
        answered_late(0.3)
        wait_for_client(game, (1600, 1200), "the window back after a late answer", p)
        time.sleep(1.0)  # where the window manager puts it once it has done all it was asked
        back = game.client_box()
        check(back == windowed, f"the window came back at {back[:2]}, not at {windowed[:2]}")

        os.kill(big.wm.pid, signal.SIGSTOP)
        try:
            p.press(big, game, "F11")
            started = time.monotonic()
            game.process.send_signal(signal.SIGTERM)
            game.exited_cleanly(started, p.end, "SIGTERM while F11 awaits the window manager")
        finally:
            os.kill(big.wm.pid, signal.SIGCONT)
    finally:
        game.cleanup()
        big.close()


def held_full_screen(desktop, game):
    return "_NET_WM_STATE_FULLSCREEN" in desktop.run("xprop", "-id", game.window, "_NET_WM_STATE")


def check_settles(desktop, game, full, what, p, window_manager=True):
    """The window ends in the state asked last, the window manager's and the
    game's alike, and stays there."""
    size = (SCREEN_W, SCREEN_H) if full else (800, 600)

    def settled():
        return (game.client_box()[2:] == size
                and (not window_manager or held_full_screen(desktop, game) == full))
    try:
        wait_for(settled, p.react, what, interval=0.2)
        time.sleep(1.0)  # a late answer of the window manager's would flip it again
        check(settled(), "flipped back")
    except Failure as e:
        state = held_full_screen(desktop, game) if window_manager else None
        raise Failure(f"{what}: {e}: the client is {game.client_box()[2:]}, the window "
                      f"manager's full screen {state}, where full screen {full} was asked "
                      "last") from None


def case_full_screen_ends_as_asked_last(desktop, args, p):
    """Many F11 presses, or the desktop's toggles, faster than the window
    manager answers: the full screen ends as the last one asked, every time."""
    game = Game(desktop, args.game, args.data).start()
    try:
        full = False
        # 5 ms apart: SDL takes a release and a press closer than 2 ms for
        # the key's own repeat, as a held key makes.
        for presses in (51, 50, 51, 50):
            desktop.xdotool("key", "--delay", "5", *["F11"] * presses)
            full = not full if presses % 2 else full
            check_settles(desktop, game, full, f"{presses} F11 presses 5 ms apart", p)
        for toggles in (11, 10, 11, 10, 11, 10):
            for _ in range(toggles):
                subprocess.Popen(["wmctrl", "-i", "-r", game.window, "-b", "toggle,fullscreen"],
                                 env=desktop.env).wait()
            full = not full if toggles % 2 else full
            check_settles(desktop, game, full, f"{toggles} toggles of the desktop's", p)
    finally:
        game.cleanup()


def case_sigterm_with_the_x_server_stopped(desktop, args, p):
    """SIGTERM or SIGINT while the X server is stopped (SIGSTOP) ends the game
    all the same, with 0, also while the disk holds the save of a hit, which
    is then finished first; it never waits for the server to answer."""
    hold = 3
    failures = []
    for name, ending, held_save in (("SIGTERM", signal.SIGTERM, False),
                                    ("SIGINT", signal.SIGINT, False),
                                    ("SIGTERM during a held save", signal.SIGTERM, True)):
        stopped = Desktop()
        game = None
        try:
            game = slow_disk_game(stopped, args, hold, record=prepared_record(10, 3))
            if held_save:
                hit_and_wait_for_its_save(stopped, game, p)
            else:
                time.sleep(0.5)
            stopped.xvfb.send_signal(signal.SIGSTOP)
            time.sleep(0.3)
            started = time.monotonic()
            game.process.send_signal(ending)
            try:
                rc = game.process.wait(timeout=hold + p.end)
            except subprocess.TimeoutExpired:
                raise Failure(f"{name}: the game still runs {hold + p.end} s later") from None
            took = time.monotonic() - started
            err = game.process.stderr.read().decode(errors="replace")
            check(rc == 0, f"{name}: exit status {rc}, said {err!r}")
            count = game.record_ints(11)[0] if os.path.exists(game.record) else None
            check(count == (4 if held_save else 3), f"{name}: play count {count} ({err!r})")
            print(f"         ({name}: ended {took:.2f} s later)", flush=True)
        except Failure as e:
            failures.append(str(e))
        finally:
            stopped.xvfb.send_signal(signal.SIGCONT)
            if game:
                game.cleanup()
            stopped.close()
    check(not failures, "; ".join(failures))


def in_an_ipc_namespace_of_its_own():
    """The command prefix that runs a program in a new IPC namespace."""
    return ["unshare", "--ipc", "--"] if os.getuid() == 0 else \
        ["unshare", "--user", "--map-root-user", "--ipc", "--"]


def red_dots_moving(game, p, what):
    """The field shows its red dots, and they move."""
    first = wait_for(lambda: (lambda f: f if count_pixels(f[0], is_red) > 1000 else None)(
        game.field()), p.react, f"{what}: red dots", interval=0.25)
    wait_for(lambda: game.field() != first, p.react, f"{what}: the dots to move", interval=0.25)


def full_screen_and_moving(desktop, game, p, what):
    """F11, then the field fills the screen and its red dots move."""
    desktop.key("F11")
    wait_for(lambda: game.client_box()[2:] == (SCREEN_W, SCREEN_H), p.react,
             f"{what}: the full screen")
    red_dots_moving(game, p, f"{what}, in full screen")


def case_x_errors_on_the_frames_memory(desktop, args, p):
    """Another X client detaches the segment the game shows its frame through
    (in a window, where the field is drawn in it, or in full screen), or frees
    the game's graphics contexts, while the disk holds
    the save of a hit: no X error ends the game. It says once why, goes on
    showing its frames another way, the play is saved and SIGTERM ends it
    with 0."""
    hold = 3
    failures = []
    for how, full_screen in (("detach", True), ("detach", False), ("free-gc", True)):
        what = f"{how} {'in full screen' if full_screen else 'in a window'}"
        own = Desktop()
        game = None
        try:
            game = slow_disk_game(own, args, hold, record=prepared_record(10, 3))
            if full_screen:
                full_screen_and_moving(own, game, p, what)
            else:
                red_dots_moving(game, p, what)
            hit_and_wait_for_its_save(own, game, p)
            own.run(args.x_hostile, how, game.window, check_rc=True)
            # The result screen's veil is still falling, and its prompt comes later.
            shown, _ = game.field()
            wait_for(lambda: game.process.poll() is not None or game.field()[0] != shown,
                     p.react, f"{what}: the frames to go on", interval=0.25)
            if game.process.poll() is not None:
                err = game.process.stderr.read().decode(errors="replace")
                raise Failure(f"{what}: the game ended with {game.process.returncode}: {err!r}")
            wait_for(lambda: game.record_ints(11) == [4], hold + p.react,
                     f"{what}: the hit's play in the record", interval=0.2)
            started = time.monotonic()
            game.process.send_signal(signal.SIGTERM)
            game.exited_cleanly(started, p.end, f"{what}: SIGTERM")
            err = game.process.stderr.read().decode(errors="replace")
            said = err.count("refused the frame's shared memory")
            check(said == 1, f"{what}: said {err!r}")
        except Failure as e:
            failures.append(str(e))
        finally:
            if game:
                game.cleanup()
            own.close()
    check(not failures, "; ".join(failures))


def case_a_decoy_segment_in_another_ipc_namespace(desktop, args, p):
    """The game in an IPC namespace of its own while the X server's holds
    other segments under the numbers the game's get: the game finds that the
    server does not see its memory, shows its frame all the same, in a window
    and in full screen, says so once and ends with 0 at SIGTERM."""
    decoys = Desktop(xvfb_prefix=in_an_ipc_namespace_of_its_own() +
                     [args.x_hostile, "decoys", "64", "--"])
    game = Game(decoys, args.game, args.data)
    try:
        game.launch(in_an_ipc_namespace_of_its_own() + [args.game],
                    dict(decoys.env, XDG_RUNTIME_DIR=decoys.runtime), True)
        red_dots_moving(game, p, "with decoys")
        full_screen_and_moving(decoys, game, p, "with decoys")
        check(game.process.poll() is None, f"the game ended with {game.process.returncode}")
        started = time.monotonic()
        game.process.send_signal(signal.SIGTERM)
        game.exited_cleanly(started, p.end, "SIGTERM")
        err = game.process.stderr.read().decode(errors="replace")
        check(err.count("other memory than the game's") == 1, f"said {err!r}")
    finally:
        game.cleanup()
        decoys.close()


def case_f11_without_a_window_manager(desktop, args, p):
    """F11 fills the screen and gives the window back on a bare X server too."""
    bare = Desktop(window_manager=False)
    game = Game(bare, args.game, args.data).start()
    try:
        window = game.client_box()
        for full in (True, False, True):
            bare.xdotool("key", "--window", game.window, "F11")
            check_settles(bare, game, full, "F11 without a window manager", p,
                          window_manager=False)
            check(full or game.client_box() == window,
                  f"the window came back at {game.client_box()}, not {window}")
    finally:
        game.cleanup()
        bare.close()


def case_f11_after_the_window_manager_crashed(desktop, args, p):
    """The window manager killed: the root window still names its window
    (_NET_SUPPORTING_WM_CHECK), which is gone. F11 fills the screen all the
    same, the field wholly on it, and gives the window back."""
    crashed = Desktop()
    game = Game(crashed, args.game, args.data).start()
    try:
        crashed.wm.kill()
        crashed.wm.wait()
        check("window id" in crashed.run("xprop", "-root", "_NET_SUPPORTING_WM_CHECK"),
              "the dead window manager's name went from the root window: this tests nothing")
        window = game.client_box()
        for full in (True, False):
            crashed.xdotool("key", "--window", game.window, "F11")
            check_settles(crashed, game, full, "F11 after the window manager crashed", p,
                          window_manager=False)
            box = game.client_box()
            if full:
                check(box == (0, 0, SCREEN_W, SCREEN_H), f"full screen at {box}")
            else:
                check(box[2:] == window[2:], f"the window came back as {box}, not {window}")
    finally:
        game.cleanup()
        crashed.close()


def case_found_by_its_name(desktop, args, p):
    """The older tools, which read only WM_NAME, find the window by its
    caption: under C as under C.UTF-8 the game sets it in an encoding X11
    knows (COMPOUND_TEXT), not its UTF-8 bytes taken for Latin-1."""
    for lang in ("C", "C.UTF-8"):
        game = Game(desktop, args.game, args.data, env={"LANG": lang, "LC_ALL": lang}).start()
        try:
            tool = dict(desktop.env, LANG="C.UTF-8", LC_ALL="C.UTF-8")
            found = subprocess.run(["xdotool", "search", "--name", "プルモッカ"], env=tool,
                                   capture_output=True, text=True).stdout.split()
            check(game.window in found, f"LANG={lang}: xdotool search --name found {found}, "
                                        f"not the game's window {game.window}")
            name = subprocess.run(["xprop", "-id", game.window, "WM_NAME"], env=tool,
                                  capture_output=True, text=True).stdout.strip()
            check(name == f'WM_NAME(COMPOUND_TEXT) = "{CAPTION}"', f"LANG={lang}: {name}")
        finally:
            game.cleanup()


CASES = cases.CASES + [
    ("a second copy from another session exits too", case_second_copy_from_another_session),
    ("a co-user's lock on the record folder does not stop the game",
     case_a_co_user_locks_the_record_folder),
    ("without a display: a word on stderr and status 1", case_no_display),
    ("a tap of Return shorter than a frame starts", case_quick_tap),
    ("away from DATA/: which sprite is missing, status 1", case_away_from_data),
    ("on 640 x 480, 800 x 600 and 1024 x 600 screens the window fits with its frame",
     case_small_screen),
    ("SIGTERM ends with 0, record kept", case_sigterm),
    ("losing focus pauses, regaining it resumes", case_focus_pauses),
    ("SIGHUP, SIGQUIT, a destroyed window, a lost X server wait for the save",
     case_every_ending_waits_for_the_save),
    ("a held save: Alt+F4 takes the window away, a second SIGTERM ends",
     case_a_held_save_lets_the_window_go),
    ("SIGTERM and SIGINT with the X server stopped end at once, the save finished",
     case_sigterm_with_the_x_server_stopped),
    ("another client detaches the frame's segment or frees its GC during a held save: the "
     "game plays on, the play saved", case_x_errors_on_the_frames_memory),
    ("a decoy segment in the X server's IPC namespace: the frame shown all the same",
     case_a_decoy_segment_in_another_ipc_namespace),
    ("the window at the desktop's scale: Xft.dpi, GDK_SCALE, neither", case_desktop_scale),
    ("at scale 2 the pudding is under the cursor; the corner hits", case_scaled_cursor),
    ("F11 and the desktop's full screen: the field centred, the play goes on",
     case_full_screen),
    ("full screen ends as asked last, after many quick F11 presses or desktop toggles",
     case_full_screen_ends_as_asked_last),
    ("F11 answered late by the window manager: the window as it is meanwhile, then the full "
     "screen, and back where it was", case_full_screen_answered_late),
    ("F11 without a window manager", case_f11_without_a_window_manager),
    ("F11 after the window manager crashed: the screen filled, the field wholly on it",
     case_f11_after_the_window_manager_crashed),
    ("xdotool search --name finds the window by its caption", case_found_by_its_name),
]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--game", required=True)
    parser.add_argument("--data", required=True)
    parser.add_argument("--slow-fsync", required=True,
                        help="the LD_PRELOAD shim that holds the record's flush")
    parser.add_argument("--x-hostile", required=True,
                        help="the X client that takes the game's shared memory away")
    parser.add_argument("--only", help="run the cases whose function name contains this")
    args = parser.parse_args()
    args.game = os.path.abspath(args.game)
    args.data = os.path.abspath(args.data)
    args.slow_fsync = os.path.abspath(args.slow_fsync)
    args.x_hostile = os.path.abspath(args.x_hostile)

    with a_copy_elsewhere(args.game, args.data):
        desktop = Desktop()
        try:
            return run_cases(CASES, args.only, desktop, args, LINUX)
        finally:
            desktop.close()


if __name__ == "__main__":
    sys.exit(main())
