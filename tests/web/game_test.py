#!/usr/bin/env python3
"""The game's page in Debian's Chromium, headless, as a player gets it: served
from 127.0.0.1, driven over the DevTools protocol.

    python3 tests/web/game_test.py --page build/web/page [--keep DIR]

The page tells the test how far the game is (Module._purumokka_steps, _phase,
_play_no: src/main/main_web.cpp); the record is read where the page keeps it,
in the browser's IndexedDB. Waits are on conditions, with generous timeouts
for a loaded machine; counts are of game steps, never of wall-clock rates.
"""
import argparse
import os
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cdp import Browser, CdpError  # noqa: E402
from png import png_pixels  # noqa: E402
from serve import Server  # noqa: E402

TITLE, PLAY, RESULT = 0, 1, 2
RECORD_BYTES = 4_000_044
failures = []


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what, flush=True)
    if not condition:
        failures.append(what)


def steps(tab):
    return tab.evaluate("Module._purumokka_steps()")


def phase(tab):
    return tab.evaluate("Module._purumokka_phase()")


def open_game(browser, url):
    tab = browser.open(url, 1000, 800)
    tab.wait_for("typeof Module == 'object' && (Module.running || !!document.getElementById('status').textContent.match(/already open|could not/))", 120)
    return tab


def reload(tab, until="Module.running === true", timeout=120):
    """Loads the page again and waits, in the new page, until `until` holds.
    The old page is marked, so it cannot answer; while the page is replaced
    an evaluation may fail, and is asked again."""
    tab.evaluate("window.oldPage = true")
    tab.send("Page.reload")
    end = time.monotonic() + timeout
    while True:
        try:
            return tab.wait_for(f"!window.oldPage && typeof Module == 'object' && ({until})",
                                max(1, end - time.monotonic()))
        except CdpError as e:
            if time.monotonic() > end or "still not true" in str(e):
                raise
            time.sleep(0.2)


def start_playing(tab):
    tab.focus("#canvas")
    tab.wait_for("Module._purumokka_steps() > 0")


# What the page keeps of the record: the IDBFS value under the record's path.
READ_RECORD = """new Promise((resolve, reject) => {
  const req = indexedDB.open('/SYSTEM');
  req.onerror = () => reject(req.error);
  req.onsuccess = () => {
    const db = req.result;
    if (!db.objectStoreNames.contains('FILE_DATA')) { db.close(); resolve(null); return; }
    const get = db.transaction('FILE_DATA').objectStore('FILE_DATA').get('/SYSTEM/SCORE.プルモッカ！');
    get.onsuccess = () => {
      const v = get.result;
      db.close();
      if (!v) { resolve(null); return; }
      const view = new DataView(v.contents.buffer, v.contents.byteOffset, v.contents.byteLength);
      resolve({ bytes: v.contents.byteLength, best: view.getInt32(40, true), plays: view.getInt32(44, true),
                first: view.getInt32(52, true) });
    };
  };
})"""


def stored_record(tab):
    return tab.evaluate(READ_RECORD)


def field_point(tab, x, y):
    box = tab.box("#canvas")
    return box["x"] + x * box["width"] / 800, box["y"] + y * box["height"] / 600


def move_to(tab, x, y):
    tab.mouse("mouseMoved", *field_point(tab, x, y))


def case_page_and_title(tab, args):
    check(tab.evaluate("document.title") == "プルモッカ！", "the page is titled プルモッカ！")
    size = tab.evaluate("[canvas.width, canvas.height, canvas.getBoundingClientRect().width, canvas.getBoundingClientRect().height]")
    check(size == [800, 600, 800, 600], f"an 800 x 600 canvas, shown at 800 x 600 at ratio 1 ({size})")
    # Sharp at any device-pixel ratio: a whole number of device pixels per field pixel.
    for ratio, shown in ((1.5, 800 / 1.5), (2, 800), (2.5, 1600 / 2.5), (3, 800)):
        tab.set_viewport(1000, 800, ratio)
        width = tab.evaluate("fit(), canvas.getBoundingClientRect().width")
        check(abs(width * ratio - round(width * ratio)) < 0.01 and abs(width - shown) < 0.01,
              f"at ratio {ratio} the field is {width:.2f} CSS px, {width * ratio:.0f} device px")
    tab.set_viewport(1000, 800, 1)
    tab.evaluate("fit()")
    start_playing(tab)
    tab.wait_for("Module._purumokka_steps() > 300", 120)  # the title has faded in
    shot = tab.screenshot(os.path.join(args.keep, "title.png"), "#canvas")
    width, height, rows = png_pixels(shot)
    reds = sum(1 for row in rows for (r, g, b) in row if r > 120 and r > g + 40 and r > b + 40)
    whites = sum(1 for row in rows for (r, g, b) in row if r > 220 and g > 220 and b > 220)
    check((width, height) == (800, 600), f"the screenshot of the field is 800 x 600 ({width} x {height})")
    check(reds > 500, f"the title shows red dots ({reds} red pixels)")
    check(whites > 500, f"the title shows white text ({whites} white pixels)")


def case_hit_saves_and_gate(tab, args):
    check(stored_record(tab) is None, "no record is stored before the first play")
    move_to(tab, 400, 500)
    tab.key("Return")
    tab.wait_for(f"Module._purumokka_phase() == {PLAY}")
    move_to(tab, 2, 2)  # the corner the dots burst out of
    tab.wait_for(f"Module._purumokka_phase() == {RESULT}", 120)
    tab.key_down("Return")  # held from the hit on: the retry comes when the gate opens
    hit = tab.evaluate("Module._purumokka_phase_changed_at()")
    move_to(tab, 400, 500)  # away from the corner, so that play 2 goes on
    tab.wait_for(f"Module._purumokka_phase() == {PLAY} && Module._purumokka_play_no() == 2", 120)
    tab.key_up("Return")
    retry = tab.evaluate("Module._purumokka_phase_changed_at()")
    tab.wait_for("Module.recordKeeper.pending == 0")
    record = stored_record(tab)
    check(record is not None and record["bytes"] == RECORD_BYTES,
          f"the hit stored a {RECORD_BYTES}-byte record ({record and record['bytes']})")
    check(record is not None and record["plays"] == 1, f"with play count 1 ({record})")
    # Return held all along: the result screen takes it from its 256th frame,
    # the hit's own being the first.
    check(retry - hit == 255,
          f"the retry gate opened {retry - hit} steps after the hit, Return held from the hit on")


def case_restart_keeps_record(browser_factory, url, args):
    with browser_factory() as browser:
        tab = open_game(browser, url)
        check(tab.evaluate("Module.running") is True, "the game starts again in a new browser on the profile")
        check(tab.evaluate("Module._purumokka_play_no()") == 2, "the next play is number 2")
        record = stored_record(tab)
        check(record is not None and record["plays"] == 1 and record["bytes"] == RECORD_BYTES,
              f"the record survived the browser's restart ({record})")

        # A second tab on the same page refuses, and saves nothing.
        second = open_game(browser, url)
        status = second.evaluate("document.getElementById('status').textContent")
        check("already open in another tab" in status, f"a second tab says so: {status!r}")
        check(second.evaluate("Module.running") is False and
              second.evaluate("getComputedStyle(canvas).display") == "none",
              "the second tab shows no field and runs no game")

        # A hidden tab runs no steps; shown again, it goes on.
        start_playing(tab)
        tab.hide()
        tab.wait_for("document.hidden")
        before = steps(tab)
        time.sleep(1.5)
        check(steps(tab) == before, f"no step while the tab is hidden ({before} then {steps(tab)})")
        tab.show()
        tab.focus("#canvas")
        tab.wait_for(f"Module._purumokka_steps() > {before + 30}", 60)
        check(True, "the steps go on once the tab shows again")
        # Without focus on the field it pauses too, and says so; a click on the
        # field plays on.
        tab.evaluate("canvas.blur()")
        tab.wait_for("document.getElementById('status').textContent.includes('Paused')")
        before = steps(tab)
        time.sleep(1.5)
        check(steps(tab) == before, "no step while the field has no focus; the page says it is paused")
        tab.click(*field_point(tab, 400, 500))
        tab.wait_for(f"Module._purumokka_steps() > {before + 30}", 60)
        check(tab.evaluate("document.getElementById('status').textContent") == "",
              "a click on the field plays on")

        # The first tab closed, the second plays once reloaded. The browser lets
        # go of the first tab's lock a little after the tab has gone.
        tab.close()
        second.wait_for("navigator.locks.query().then(s => !s.held.some(l => l.name == 'purumokka'))", 60)
        reload(second)
        check(second.evaluate("Module._purumokka_play_no()") == 2,
              "after the first tab closed, the second plays on the same record")


# A record the page cannot read must not be saved over: here the stored value
# is of a kind the browser's file system refuses to load.
PLANT_UNLOADABLE = """new Promise((resolve, reject) => {
  const req = indexedDB.open('/SYSTEM');
  req.onerror = () => reject(req.error);
  req.onsuccess = () => {
    const tx = req.result.transaction('FILE_DATA', 'readwrite');
    tx.objectStore('FILE_DATA').put({ timestamp: new Date(), mode: 0o140644, contents: new Uint8Array(8) },
                                    '/SYSTEM/SCORE.プルモッカ！');
    tx.oncomplete = () => { req.result.close(); resolve(true); };
    tx.onabort = () => reject(tx.error);
  };
})"""


def case_unreadable_record_is_not_saved_over(profile, url):
    with Browser(profile) as browser:
        tab = open_game(browser, url)
        tab.evaluate(PLANT_UNLOADABLE)
        reload(tab)
        line = tab.wait_console("the record cannot be read")
        check("will not save it" in line, f"a record that cannot be read is told: {line!r}")
        start_playing(tab)
        move_to(tab, 400, 500)
        tab.key("Return")
        tab.wait_for(f"Module._purumokka_phase() == {PLAY}")
        move_to(tab, 2, 2)
        tab.wait_for(f"Module._purumokka_phase() == {RESULT}", 120)
        time.sleep(1)  # a save, had one been asked for, would be under way
        kept = tab.evaluate("""new Promise(resolve => {
            const req = indexedDB.open('/SYSTEM');
            req.onsuccess = () => {
              const get = req.result.transaction('FILE_DATA').objectStore('FILE_DATA')
                  .get('/SYSTEM/SCORE.プルモッカ！');
              get.onsuccess = () => { req.result.close(); resolve(get.result.mode); };
            };
          })""")
        check(kept == 0o140644, f"the hit did not save over the record it could not read (mode {kept:o})")


# What another tab would have stored meanwhile: the same record, further on.
PLANT_FURTHER = """new Promise((resolve, reject) => {
  const contents = new Uint8Array(4000044);
  new DataView(contents.buffer).setInt32(44, 99, true);
  const req = indexedDB.open('/SYSTEM');
  req.onerror = () => reject(req.error);
  req.onsuccess = () => {
    const tx = req.result.transaction('FILE_DATA', 'readwrite');
    tx.objectStore('FILE_DATA').put({ timestamp: new Date(), mode: 0o100644, contents },
                                    '/SYSTEM/SCORE.プルモッカ！');
    tx.oncomplete = () => { req.result.close(); resolve(true); };
    tx.onabort = () => reject(tx.error);
  };
})"""


def case_further_record_is_not_saved_over(profile, url):
    """Where no Web Lock keeps a second tab out, a save does not wipe the plays
    another tab stored since this one loaded the record."""
    with Browser(profile) as browser:
        tab = open_game(browser, url)
        start_playing(tab)
        tab.evaluate(PLANT_FURTHER)
        move_to(tab, 400, 500)
        tab.key("Return")
        tab.wait_for(f"Module._purumokka_phase() == {PLAY}")
        move_to(tab, 2, 2)
        tab.wait_for(f"Module._purumokka_phase() == {RESULT}", 120)
        line = tab.wait_console("another tab has played on")
        check(True, f"a save behind another tab's is refused and told: {line!r}")
        record = stored_record(tab)
        check(record["plays"] == 99, f"the other tab's record stays ({record})")


def case_missing_file_is_said(page, work):
    """A page whose program cannot be loaded says so instead of a blank field."""
    for missing in ("purumokka.wasm", "purumokka.js"):
        folder = os.path.join(work, "without-" + missing)
        shutil.copytree(page, folder, ignore=shutil.ignore_patterns(missing))
        with Server(folder) as server, Browser(os.path.join(work, "profile-" + missing)) as browser:
            tab = browser.open(server.url + "index.html", 1000, 800)
            tab.wait_for("document.getElementById('status').textContent.includes('could not start')", 120)
            status = tab.evaluate("document.getElementById('status').textContent")
            check(tab.evaluate("getComputedStyle(canvas).display") == "none",
                  f"without {missing} the page says so in place of the field: {status!r}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--page", required=True, help="the page's folder (index.html, purumokka.js...)")
    parser.add_argument("--keep", help="where screenshots go (default: a temporary folder)")
    args = parser.parse_args()
    if not os.path.isfile(os.path.join(args.page, "index.html")):
        parser.error(f"no page in {args.page}: build it first (./test --web)")
    work = tempfile.mkdtemp(prefix="purumokka-web-")
    args.keep = args.keep or work
    os.makedirs(args.keep, exist_ok=True)
    profile = os.path.join(work, "profile")
    with Server(args.page) as server:
        url = server.url + "index.html"
        tab = None
        try:
            with Browser(profile) as browser:
                tab = open_game(browser, url)
                check(tab.evaluate("Module.running") is True, "the page starts the game")
                case_page_and_title(tab, args)
                case_hit_saves_and_gate(tab, args)
            case_restart_keeps_record(lambda: Browser(profile), url, args)
            case_unreadable_record_is_not_saved_over(os.path.join(work, "unreadable"), url)
            case_further_record_is_not_saved_over(os.path.join(work, "further"), url)
            case_missing_file_is_said(args.page, work)
        except Exception as e:  # a wait that timed out: say what the page said
            failures.append(f"{type(e).__name__}: {e}")
            print(f"FAIL {type(e).__name__}: {e}", flush=True)
            if tab is not None:
                print("console:\n" + tab.console_text())
    if failures:
        print(f"\n{len(failures)} failed:\n  " + "\n  ".join(failures))
        return 1
    print("\nevery browser case passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
