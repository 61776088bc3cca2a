#!/usr/bin/env python3
"""The game's page in Debian's Chromium, headless, as a player gets it: served
from 127.0.0.1, driven over the DevTools protocol.

    python3 tests/web/game_test.py --page build/web/page [--keep DIR] [--only NAME]

The page tells the test how far the game is (Module._purumokka_steps, _phase,
_play_no: src/main/main_web.cpp); the record is read where the page keeps it,
in the browser's IndexedDB. Waits are on conditions, with generous timeouts
for a loaded machine; counts are of game steps, never of wall-clock rates.
Each case runs on browser profiles of its own, whatever the cases before it
did, except the restart case, which goes on from the first visit's record.
"""
import argparse
import json
import os
import re
import shutil
import sys
import tempfile
import time
import types

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, ".."))
import cdp  # noqa: E402
from cdp import CdpError, WaitTimeout  # noqa: E402
from harness import check, run_cases  # noqa: E402
from png import png_pixels  # noqa: E402
from serve import Server  # noqa: E402

TITLE, PLAY, RESULT = 0, 1, 2
RECORD_BYTES = 4_000_044


def record_layout():
    """The record's layout in the browser's storage (the database, its store,
    the file's mode), as src/web/record_store.js writes it down once: JS
    constants, and the record's path."""
    with open(os.path.join(HERE, "..", "..", "src", "web", "record_store.js"), encoding="utf-8") as f:
        consts = re.findall(r"^var (RECORD_(?:FOLDER|STORE|DB_VERSION|FILE_MODE)) = ([^;]+);", f.read(), re.M)
    if len(consts) != 4:
        raise SystemExit(f"record_store.js no longer writes down the record's layout: {consts}")
    return ", ".join(f"{name} = {value}" for name, value in consts) + \
        ", RECORD_PATH = RECORD_FOLDER + '/SCORE.プルモッカ！'"


def in_layout(script):
    """A script that reads or plants the stored record, with the layout's names in scope."""
    return f"(() => {{ const {record_layout()}; return {script}; }})()"
tabs_of_the_case = []  # every tab the running case opened, to show what its pages said


class Browser(cdp.Browser):
    """Chromium, remembering the tabs it opens for the case's report."""

    def open(self, *args, **kwargs):
        tab = super().open(*args, **kwargs)
        tabs_of_the_case.append(tab)
        return tab


def steps(tab):
    return tab.evaluate("Module._purumokka_steps()")


def phase(tab):
    return tab.evaluate("Module._purumokka_phase()")


def open_game(browser, url):
    tab = browser.open(url, 1000, 800)
    tab.wait_for("typeof Module == 'object' && (Module.running || !!document.getElementById('status').textContent.match(/already open|could not/))", 120)
    return tab


def reload(tab, until="Module.running === true", timeout=120, what=None):
    """Loads the page again and waits, in the new page, until `until` holds
    (`what` says what that means, for a wait that runs out).
    The old page is marked, so it cannot answer; while the page is replaced
    an evaluation may fail, and is asked again."""
    tab.evaluate("window.oldPage = true")
    tab.send("Page.reload")
    end = time.monotonic() + timeout
    while True:
        try:
            return tab.wait_for(f"!window.oldPage && typeof Module == 'object' && ({until})",
                                max(1, end - time.monotonic()), what)
        except CdpError as e:
            if time.monotonic() > end or isinstance(e, WaitTimeout):
                raise
            time.sleep(0.2)


def start_playing(tab):
    tab.focus("#canvas")
    tab.wait_for("Module._purumokka_steps() > 0")


# What the page keeps of the record: the IDBFS value under the record's path.
READ_RECORD = in_layout("""new Promise((resolve, reject) => {
  const req = indexedDB.open(RECORD_FOLDER);
  req.onerror = () => reject(req.error);
  req.onsuccess = () => {
    const db = req.result;
    if (!db.objectStoreNames.contains(RECORD_STORE)) { db.close(); resolve(null); return; }
    const get = db.transaction(RECORD_STORE).objectStore(RECORD_STORE).get(RECORD_PATH);
    get.onsuccess = () => {
      const v = get.result;
      db.close();
      if (!v) { resolve(null); return; }
      const view = new DataView(v.contents.buffer, v.contents.byteOffset, v.contents.byteLength);
      resolve({ bytes: v.contents.byteLength, best: view.getInt32(40, true), plays: view.getInt32(44, true),
                first: view.getInt32(52, true) });
    };
  };
})""")


def stored_record(tab):
    return tab.evaluate(READ_RECORD)


def field_point(tab, x, y):
    box = tab.box("#canvas")
    return box["x"] + x * box["width"] / 800, box["y"] + y * box["height"] / 600


def move_to(tab, x, y):
    tab.mouse("mouseMoved", *field_point(tab, x, y))


def first_visit_title(tab, site):
    check(tab.evaluate("document.title") == "プルモッカ！", "the page is titled プルモッカ！")
    start_playing(tab)
    tab.wait_for("Module._purumokka_steps() > 300", 120)  # the title has faded in
    shot = tab.screenshot(os.path.join(site.keep, "title.png"), "#canvas")
    width, height, rows = png_pixels(shot)
    reds = sum(1 for row in rows for (r, g, b) in row if r > 120 and r > g + 40 and r > b + 40)
    whites = sum(1 for row in rows for (r, g, b) in row if r > 220 and g > 220 and b > 220)
    shown = tab.box("#canvas")
    check((width, height) == (round(shown["width"]), round(shown["height"])),
          f"the screenshot of the field is {width} x {height}")
    check(reds > 500, f"the title shows red dots ({reds} red pixels)")
    check(whites > 500, f"the title shows white text ({whites} white pixels)")


def first_visit_hit_and_gate(tab):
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


def case_first_visit(site):
    """A new profile: the page titled, the title shown, keys left to the
    browser, a hit stored and the retry gate."""
    with Browser(site.profile) as browser:
        tab = open_game(browser, site.url)
        check(tab.evaluate("Module.running") is True, "the page starts the game")
        first_visit_title(tab, site)
        first_visit_browser_keys(tab)
        first_visit_hit_and_gate(tab)


def case_restart_keeps_record(site):
    """The first visit's profile in a new browser: its record, a second tab
    refused, pauses, and the second tab playing once the first is gone."""
    url = site.url
    with Browser(site.profile) as browser:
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
        tab.wait_for(f"Module._purumokka_steps() > {before + 30}", 60,
                     "the steps going on once the tab shows again")
        move_to(tab, 400, 500)
        tab.key("Return")
        tab.wait_for(f"Module._purumokka_phase() != {TITLE}")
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
        wait_lock_free(second)
        reload(second)
        plays = stored_record(second)["plays"]
        check(plays >= 1 and second.evaluate("Module._purumokka_play_no()") == plays + 1,
              f"after the first tab closed, the second plays on the same record ({plays} plays)")


def wait_lock_free(tab, timeout=60):
    """Waits until no tab of the browser holds the game's Web Lock."""
    tab.evaluate(f"""(async () => {{
        const end = performance.now() + {timeout * 1000};
        while ((await navigator.locks.query()).held.some(l => l.name == 'purumokka')) {{
          if (performance.now() > end) throw new Error('the lock is still held');
          await new Promise(r => setTimeout(r, 50));
        }}
        return true;
      }})()""", timeout + 10)


def load_in(tab, url, viewport):
    """Loads the page anew in `tab` at viewport (width, height, ratio), set before
    it loads, once the game it showed has let go of its lock."""
    tab.evaluate("window.oldPage = true")
    tab.send("Page.navigate", url=url.replace("index.html", "build.json"))
    tab.wait_for("!window.oldPage && location.href.endsWith('build.json') && document.readyState == 'complete'")
    wait_lock_free(tab)
    tab.set_viewport(*viewport)
    tab.send("Page.navigate", url=url)
    tab.wait_for("location.href.endsWith('index.html') && typeof Module == 'object' && Module.running === true", 120)


# Where the white pixels of the canvas lie, as fractions of its width and height.
WHITE_EXTENT = """(() => {
  const c = document.getElementById('canvas');
  const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
  let minX = 1, maxX = 0, minY = 1, maxY = 0, n = 0;
  const step = Math.max(1, Math.floor(c.width / 400));
  for (let y = 0; y < c.height; y += step) for (let x = 0; x < c.width; x += step) {
    const i = 4 * (y * c.width + x);
    if (d[i] > 200 && d[i + 1] > 200 && d[i + 2] > 200) {
      n++; minX = Math.min(minX, x / c.width); maxX = Math.max(maxX, x / c.width);
      minY = Math.min(minY, y / c.height); maxY = Math.max(maxY, y / c.height);
    }
  }
  return {n, minX, maxX, minY, maxY};
})()"""

GEOMETRY = """(() => {
  const r = canvas.getBoundingClientRect(), c = document.getElementById('controls').getBoundingClientRect();
  return {x: r.x, y: r.y, w: r.width, h: r.height, bw: canvas.width, bh: canvas.height,
          vw: innerWidth, vh: innerHeight, ratio: devicePixelRatio, controlsBottom: c.bottom,
          scrollW: document.documentElement.scrollWidth, scrollH: document.documentElement.scrollHeight};
})()"""

# Viewports in CSS pixels and the device-pixel ratio, set before the page loads:
# phones, a netbook, laptops, HiDPI desktops, and a 4K monitor at 200 %.
VIEWPORTS = [
    (360, 640, 3), (390, 844, 3), (1024, 600, 1), (1280, 720, 1), (1366, 768, 1),
    (1000, 800, 1.5), (1000, 800, 2), (1920, 1080, 1.25), (1920, 1080, 1.5), (1920, 1080, 2),
]


def case_every_screen(site):
    """The field as large as the viewport allows, 4 : 3, centred, whole on the
    screen with the controls line; its canvas the displayed device pixels; the
    field drawn over all of it; the pudding under the pointer."""
    url = site.url
    with Browser(os.path.join(site.work, "screens")) as browser:
        tab = browser.open(url.replace("index.html", "build.json"), 800, 600)
        for viewport in VIEWPORTS:
            name = "%d x %d at %g" % viewport
            load_in(tab, url, viewport)
            g = tab.evaluate(GEOMETRY)
            inside = g["x"] >= 0 and g["y"] >= 0 and g["x"] + g["w"] <= g["vw"] + 0.01 and \
                g["controlsBottom"] <= g["vh"] + 0.01 and g["scrollW"] <= g["vw"] and g["scrollH"] <= g["vh"]
            check(inside, f"{name}: the field and the controls are on the screen, nothing scrolls ({g})")
            check(abs(g["w"] * 3 - g["h"] * 4) <= 4 / g["ratio"] and abs(2 * g["x"] + g["w"] - g["vw"]) <= 2,
                  f"{name}: the field is 4 : 3 and centred ({g['w']:.1f} x {g['h']:.1f} at x {g['x']:.1f})")
            check(abs(g["bw"] - g["w"] * g["ratio"]) < 1 and abs(g["bh"] - g["h"] * g["ratio"]) < 1,
                  f"{name}: the canvas holds the displayed device pixels ({g['bw']} x {g['bh']})")
            room = min(g["vw"] * g["ratio"] / 800, (g["vh"] - 60) * g["ratio"] / 600)
            check(g["bw"] >= 800 * min(room, 1) * 0.95,
                  f"{name}: the field is as large as the room allows ({g['bw']} device px wide)")
            start_playing(tab)
            tab.wait_for("Module._purumokka_steps() > 300", 120)  # the title opaque
            white = tab.evaluate(WHITE_EXTENT)
            # The title's name reaches from 0.13 to 0.69 of the field's width.
            check(white["n"] > 50 and white["minX"] < 0.3 and white["maxX"] > 0.6 and white["maxY"] > 0.4,
                  f"{name}: the title is drawn across the whole canvas ({white})")
            move_to(tab, 400, 300)
            tab.key("Return")
            tab.wait_for(f"Module._purumokka_phase() != {TITLE}")
            # The browser gives the pointer in whole CSS pixels: on a small screen
            # one of them spans more than one field pixel.
            near = 2 * 800 / g["w"] + 0.5
            for x, y in ((400, 300), (100, 500), (700, 100)):
                move_to(tab, x, y)
                at = tab.wait_for(f"Math.abs(Module._purumokka_player_x() - {x}) <= {near} && "
                                  f"Math.abs(Module._purumokka_player_y() - {y}) <= {near} && "
                                  "[Module._purumokka_player_x(), Module._purumokka_player_y()]", 30)
                check(bool(at), f"{name}: the pudding is under the pointer at ({x}, {y}): {at}")
        tab.close()


def case_touch(site):
    """On a phone: a finger steers the pudding, putting it down stands for
    Return behind the result screen's gate, and nothing scrolls or zooms."""
    url = site.url
    with Browser(os.path.join(site.work, "touch")) as browser:
        tab = browser.open(url, 390, 844, 3, mobile=True)
        tab.wait_for("typeof Module == 'object' && Module.running === true", 120)
        check(tab.evaluate("getComputedStyle(canvas).touchAction") == "none",
              "the field takes every touch: no scrolling, zooming or pulling to refresh")
        tab.wait_for("Module._purumokka_steps() > 0 || document.getElementById('status').textContent.includes('Click')")
        tab.tap(*field_point(tab, 400, 500))
        tab.wait_for(f"Module._purumokka_phase() == {PLAY}", 60, "a tap on the title starting a play")
        tab.touch("touchStart", [field_point(tab, 400, 500)])
        near = 2 * 800 / tab.box("#canvas")["width"] + 0.5
        for x, y in ((300, 450), (200, 400)):
            tab.touch("touchMove", [field_point(tab, x, y)])
            at = tab.wait_for(f"Math.abs(Module._purumokka_player_x() - {x}) <= {near} && "
                              f"Math.abs(Module._purumokka_player_y() - {y}) <= {near} && Module._purumokka_player_x()", 30)
            check(bool(at), f"the pudding follows the finger to ({x}, {y})")
        tab.touch("touchMove", [field_point(tab, 2, 2)])
        tab.wait_for(f"Module._purumokka_phase() == {RESULT}", 120)
        tab.touch("touchEnd", [])
        hit = tab.evaluate("Module._purumokka_phase_changed_at()")
        tab.tap(*field_point(tab, 400, 500))
        tab.wait_for(f"Module._purumokka_steps() > {hit + 30}")
        early = tab.evaluate("[Module._purumokka_phase(), Module._purumokka_steps()]")
        check(early[0] == RESULT and early[1] - hit < 255,
              f"a tap before the result's gate does nothing (phase {early[0]}, {early[1] - hit} steps after the hit)")
        tab.wait_for(f"Module._purumokka_steps() > {hit + 256}", 60)
        tab.tap(*field_point(tab, 400, 500))
        tab.wait_for(f"Module._purumokka_phase() == {PLAY} && Module._purumokka_play_no() == 2", 60,
                     "a tap after the gate retrying")
        tab.close()


def case_opened_without_focus(site):
    """Loaded in a window without focus (a background window, a link opened
    from another program), the page shows the title all the same, and asks
    for a click to play."""
    profile, url = os.path.join(site.work, "unfocused"), site.url
    with Browser(profile) as browser:
        tab = browser.open(url, 1000, 800, before_load="Document.prototype.hasFocus = () => false;")
        tab.wait_for("typeof Module == 'object' && Module.running === true", 120)
        tab.wait_for("Module._purumokka_steps() > 300", 120)
        white = tab.evaluate(WHITE_EXTENT)
        status = tab.evaluate("document.getElementById('status').textContent")
        check(white["n"] > 50 and "Click the field" in status,
              f"without focus the title shows ({white['n']} white samples) and the page says {status!r}")


def case_webgl_renderer(site):
    """SDL's WebGL renderer, which the page takes where WebGL runs on a GPU
    (here asked for by hand, as there is none): the frame composed the same
    way, scaled sharp by the GPU, the pudding under the pointer."""
    profile, url = os.path.join(site.work, "webgl"), site.url
    with Browser(profile) as browser:
        tab = browser.open(url + "?renderer=opengles2", 1366, 768)
        tab.wait_for("typeof Module == 'object' && (Module.running === true || "
                     "document.getElementById('status').textContent.includes('could not'))", 120)
        check(tab.evaluate("Module.running") is True, "the page runs on SDL's WebGL renderer")
        start_playing(tab)
        tab.wait_for("Module._purumokka_steps() > 300", 120)
        width, height, rows = png_pixels(tab.screenshot(None, "#canvas"))
        reds = sum(1 for row in rows[::4] for (r, g, b) in row[::4] if r > 120 and r > g + 40 and r > b + 40)
        whites = sum(1 for row in rows[::4] for (r, g, b) in row[::4] if r > 220 and g > 220 and b > 220)
        check(reds > 30 and whites > 30, f"on WebGL the title shows ({reds} red, {whites} white samples of {width} x {height})")
        move_to(tab, 400, 300)
        tab.key("Return")
        tab.wait_for(f"Module._purumokka_phase() != {TITLE}")
        move_to(tab, 100, 500)
        at = tab.wait_for("Math.abs(Module._purumokka_player_x() - 100) <= 2 && "
                          "Math.abs(Module._purumokka_player_y() - 500) <= 2 && Module._purumokka_player_x()", 30)
        check(bool(at), "on WebGL the pudding is under the pointer")


def first_visit_browser_keys(tab):
    """Reload and Tab stay the browser's: the game's handler does not swallow them."""
    for key, init in (("F5", "{key: 'F5', keyCode: 116}"), ("Ctrl+R", "{key: 'r', keyCode: 82, ctrlKey: true}"),
                      ("Tab", "{key: 'Tab', keyCode: 9}")):
        kept = tab.evaluate(f"canvas.dispatchEvent(new KeyboardEvent('keydown', "
                            f"Object.assign({{bubbles: true, cancelable: true}}, {init})))")
        check(kept is True, f"{key} on the field is left to the browser")


# Keepers that cannot do their work, put in place of the real one before the page loads.
KEEPERS = {
    "missing (404)": "const RealWorker = Worker; window.Worker = function () { return new RealWorker('no-such-keeper.js'); };",
    "throwing": "const RealWorker = Worker; window.Worker = function () { return new RealWorker(URL.createObjectURL("
                "new Blob([\"throw new Error('the keeper broke')\"], {type: 'text/javascript'}))); };",
    "silent": "window.Worker = function () { return {postMessage() {}, terminate() {}}; };",
}
NO_WEB_LOCKS = "Object.defineProperty(Navigator.prototype, 'locks', {get: () => undefined});"


def hit_at_once(tab):
    """Starts a play and ends it in the dots' corner; returns the play's number."""
    start_playing(tab)
    move_to(tab, 400, 500)
    tab.key("Return")
    tab.wait_for(f"Module._purumokka_phase() == {PLAY}")
    number = tab.evaluate("Module._purumokka_play_no()")
    move_to(tab, 2, 2)
    tab.wait_for(f"Module._purumokka_phase() == {RESULT}", 120)
    return number


def retry_and_hit(tab):
    """On the result screen: Return once the gate is open, and the next play
    ended in the dots' corner."""
    tab.wait_for("Module._purumokka_steps() > Module._purumokka_phase_changed_at() + 256", 60)
    move_to(tab, 400, 500)
    tab.key("Return")
    tab.wait_for(f"Module._purumokka_phase() == {PLAY}")
    move_to(tab, 2, 2)
    tab.wait_for(f"Module._purumokka_phase() == {RESULT}", 120)


def case_keeper_cannot_work(site):
    """A keeper that fails to load, throws or never answers: each save is stored
    whole all the same, by the page, and the player is told so."""
    work, url = site.work, site.url
    for name, script in KEEPERS.items():
        with Browser(os.path.join(work, "keeper-" + name.split()[0])) as browser:
            tab = browser.open(url, 1000, 800, before_load=script)
            tab.wait_for("typeof Module == 'object' && Module.running === true", 120)
            hit_at_once(tab)
            if name == "silent":
                tab.hide()  # a page hidden with a save pending stores it itself
            record = tab.wait_for(f"({READ_RECORD}).then(r => r && r.plays == 1 && r)", 90)
            check(record["bytes"] == RECORD_BYTES and record["plays"] == 1,
                  f"keeper {name}: the hit's save is stored whole ({record})")
            if name == "silent":
                tab.show()
            line = tab.wait_for("document.getElementById('status').textContent.includes('stores the record itself')"
                                " && document.getElementById('status').textContent", 90)
            check(bool(line), f"keeper {name}: the player is told: {line!r}")


def case_closed_with_a_save_pending(site):
    """The tab closed right after a hit, its keeper silent: the page's own store
    still lands."""
    work, url = site.work, site.url
    profile = os.path.join(work, "closed")
    with Browser(profile) as browser:
        tab = browser.open(url, 1000, 800, before_load=KEEPERS["silent"])
        tab.wait_for("typeof Module == 'object' && Module.running === true", 120)
        hit_at_once(tab)
        tab.close()
    with Browser(profile) as browser:
        tab = browser.open(url, 1000, 800)
        tab.wait_for("typeof Module == 'object' && Module.running === true", 120)
        record = stored_record(tab)
        check(record is not None and record["plays"] == 1 and record["bytes"] == RECORD_BYTES,
              f"the play ended just before the tab closed is stored whole ({record})")


def case_two_tabs_without_web_locks(site):
    """Without Web Locks two tabs play on one record: neither stores over the
    plays the other stored, however their counts compare, on any path."""
    work, url = site.work, site.url
    with Browser(os.path.join(work, "nolocks")) as browser:
        # The first tab's keeper never answers, so that its save is still pending
        # when it is hidden, and the page's own store is the one that refuses.
        first = browser.open(url, 1000, 800, before_load=NO_WEB_LOCKS + KEEPERS["silent"])
        first.wait_for("typeof Module == 'object' && Module.running === true", 120)
        second = browser.open(url, 1000, 800, before_load=NO_WEB_LOCKS)
        second.wait_for("typeof Module == 'object' && Module.running === true", 120)
        check(second.evaluate("Module.oneCopy") == "unavailable", "both tabs play, with no Web Locks to keep one out")
        # The second tab plays first, and longer: its score is not the first tab's.
        start_playing(second)
        move_to(second, 400, 500)
        second.key("Return")
        second.wait_for(f"Module._purumokka_phase() == {PLAY}")
        second.wait_for(f"Module._purumokka_steps() > 30 + Module._purumokka_phase_changed_at()")
        move_to(second, 2, 2)
        second.wait_for(f"Module._purumokka_phase() == {RESULT}", 120)
        theirs = second.wait_for(f"({READ_RECORD}).then(r => r && r.plays == 1 && r)", 60)
        hit_at_once(first)
        first.hide()
        first.wait_for("document.hidden")
        first.show()
        first.focus("#canvas")  # the game tells what the save met once it steps again
        line = first.wait_console("another tab has stored play 1", timeout=60)
        record = stored_record(first)
        check(record == theirs and record["best"] > 0,
              f"the first tab's play 1 did not replace the second's ({record}, theirs {theirs}): {line!r}")


# A record the page cannot read must not be saved over: here the stored value
# is of a kind the browser's file system refuses to load.
PLANT_UNLOADABLE = in_layout("""new Promise((resolve, reject) => {
  const req = indexedDB.open(RECORD_FOLDER);
  req.onerror = () => reject(req.error);
  req.onsuccess = () => {
    const tx = req.result.transaction(RECORD_STORE, 'readwrite');
    tx.objectStore(RECORD_STORE).put({ timestamp: new Date(), mode: 0o140644, contents: new Uint8Array(8) },
                                    RECORD_PATH);
    tx.oncomplete = () => { req.result.close(); resolve(true); };
    tx.onabort = () => reject(tx.error);
  };
})""")


def case_unreadable_record_is_not_saved_over(site):
    profile, url = os.path.join(site.work, "unreadable"), site.url
    with Browser(profile) as browser:
        tab = open_game(browser, url)
        tab.evaluate(PLANT_UNLOADABLE)
        reload(tab)
        line = tab.wait_console("the record cannot be read")
        check("will not save it" in line, f"a record that cannot be read is told: {line!r}")
        start_playing(tab)
        status = tab.evaluate("document.getElementById('status').textContent")
        check("cannot be read" in status and "Object" not in status and
              tab.evaluate("!document.getElementById('fresh').hidden"),
              f"the line under the field says so in words, and offers a new record: {status!r}")
        move_to(tab, 400, 500)
        tab.key("Return")
        tab.wait_for(f"Module._purumokka_phase() == {PLAY}")
        move_to(tab, 2, 2)
        tab.wait_for(f"Module._purumokka_phase() == {RESULT}", 120)
        time.sleep(1)  # a save, had one been asked for, would be under way
        kept = tab.evaluate(in_layout("""new Promise(resolve => {
            const req = indexedDB.open(RECORD_FOLDER);
            req.onsuccess = () => {
              const get = req.result.transaction(RECORD_STORE).objectStore(RECORD_STORE).get(RECORD_PATH);
              get.onsuccess = () => { req.result.close(); resolve(get.result.mode); };
            };
          })"""))
        check(kept == 0o140644, f"the hit did not save over the record it could not read (mode {kept:o})")
        status = tab.evaluate("document.getElementById('status').textContent")
        check("cannot be read" in status, f"after the hit the line still says why nothing is saved: {status!r}")
        # Set aside, the old record is kept apart and the next run saves again.
        tab.evaluate("window.oldPage = true; window.confirm = () => true; "
                     "setTimeout(() => document.getElementById('fresh').click(), 0)")
        tab.wait_for("!window.oldPage && typeof Module == 'object' && Module.running === true", 120)
        hit_at_once(tab)
        record = tab.wait_for(f"({READ_RECORD}).then(r => r && r.plays == 1 && r)", 60)
        kept = tab.evaluate("""new Promise(resolve => {
            const req = indexedDB.open('purumokka-set-aside');
            req.onsuccess = () => {
              const all = req.result.transaction('records').objectStore('records').getAll();
              all.onsuccess = () => resolve(all.result.map(v => v.mode));
            };
          })""")
        check(0o140644 in kept, f"set aside, the unreadable record is kept ({kept}), and a new one saved ({record})")


# What another tab would have stored meanwhile: the same record, further on.
PLANT_FURTHER = in_layout("""new Promise((resolve, reject) => {
  const contents = new Uint8Array(4000044);
  new DataView(contents.buffer).setInt32(44, 99, true);
  const req = indexedDB.open(RECORD_FOLDER);
  req.onerror = () => reject(req.error);
  req.onsuccess = () => {
    const tx = req.result.transaction(RECORD_STORE, 'readwrite');
    tx.objectStore(RECORD_STORE).put({ timestamp: new Date(), mode: RECORD_FILE_MODE, contents },
                                    RECORD_PATH);
    tx.oncomplete = () => { req.result.close(); resolve(true); };
    tx.onabort = () => reject(tx.error);
  };
})""")


def case_further_record_is_not_saved_over(site):
    """Where no Web Lock keeps a second tab out, a save does not wipe the plays
    another tab stored since this one loaded the record."""
    profile, url = os.path.join(site.work, "further"), site.url
    with Browser(profile) as browser:
        tab = open_game(browser, url)
        start_playing(tab)
        tab.evaluate(PLANT_FURTHER)
        move_to(tab, 400, 500)
        tab.key("Return")
        tab.wait_for(f"Module._purumokka_phase() == {PLAY}")
        move_to(tab, 2, 2)
        tab.wait_for(f"Module._purumokka_phase() == {RESULT}", 120)
        tab.wait_console("another tab has stored play 99",
                         what="a save behind another tab's refused and told on the console")
        record = stored_record(tab)
        check(record["plays"] == 99, f"the other tab's record stays ({record})")



def case_site_data_cleared(site):
    """The site's data cleared while the game runs: the next save opens the
    storage anew and stores the whole record, every play of the run in it."""
    work, url = site.work, site.url
    with Browser(os.path.join(work, "cleared")) as browser:
        tab = browser.open(url, 1000, 800)
        tab.wait_for("typeof Module == 'object' && Module.running === true", 120)
        hit_at_once(tab)
        tab.wait_for(f"({READ_RECORD}).then(r => r && r.plays == 1)", 60)
        origin = url.split("/index.html")[0]
        tab.send("Storage.clearDataForOrigin", origin=origin, storageTypes="indexeddb")
        tab.wait_for(f"({READ_RECORD}).then(r => r === null)", 30)
        retry_and_hit(tab)
        record = tab.wait_for(f"({READ_RECORD}).then(r => r && r.plays == 2 && r)", 60)
        check(record["bytes"] == RECORD_BYTES, f"after the site's data was cleared the next save is stored ({record})")
        status = tab.evaluate("document.getElementById('status').textContent")
        check("not saved" not in status, f"and the line under the field says no save failed: {status!r}")


def case_strict_content_security_policy(site):
    """Served with a strict Content-Security-Policy the page still plays."""
    page, work = site.page, site.work
    policy = "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; worker-src 'self'"
    with Server(page, headers={"Content-Security-Policy": policy}) as server, \
            Browser(os.path.join(work, "csp")) as browser:
        tab = browser.open(server.url + "index.html", 1000, 800)
        tab.wait_for("typeof Module == 'object' && (Module.running === true || "
                     "document.getElementById('status').textContent.includes('could not'))", 120)
        check(tab.evaluate("Module.running") is True, "under a strict Content-Security-Policy the game runs")
        violations = [line for line in tab.console if "Content Security Policy" in line]
        check(not violations, f"and nothing breaks the policy: {violations}")


def case_opened_as_a_file(site):
    """index.html opened from the unzipped folder says how to serve it."""
    page, work = site.page, site.work
    with Browser(os.path.join(work, "file")) as browser:
        tab = browser.open("file://" + os.path.abspath(os.path.join(page, "index.html")), 1000, 800)
        status = tab.wait_for("document.getElementById('status').textContent.includes('web server') && "
                              "document.getElementById('status').textContent", 60)
        check("python3 -m http.server" in status, f"opened as a file, the page says how to serve it: {status!r}")


def case_damaged_files(site):
    """A program or data cut short or damaged on the way is refused before it
    runs; data damaged at the build (its sums matching) is told without a
    desktop's advice."""
    page, work = site.page, site.work
    import hashlib
    import json
    data = open(os.path.join(page, "purumokka.data"), "rb").read()
    cut = data[:len(data) // 2]
    flipped = bytearray(data)
    flipped[len(data) // 3] ^= 0xFF
    sprite = data.find(b"IHDR")
    broken = bytearray(data)
    broken[sprite:sprite + 4] = b"IHDX"  # the first sprite is no PNG picture now
    for name, bytes_, resum, expect in (("cut short", cut, False, "came with"),
                                        ("damaged", bytes(flipped), False, "damaged"),
                                        ("a broken sprite", bytes(broken), True, "Reload the page")):
        folder = os.path.join(work, "data-" + name.split()[-1])
        shutil.copytree(page, folder)
        with open(os.path.join(folder, "purumokka.data"), "wb") as f:
            f.write(bytes_)
        if resum:
            with open(os.path.join(folder, "build.json")) as f:
                build = json.load(f)
            build["files"]["purumokka.data"] = {"size": len(bytes_), "sha256": hashlib.sha256(bytes_).hexdigest()}
            with open(os.path.join(folder, "build.json"), "w") as f:
                json.dump(build, f)
        with Server(folder) as server, Browser(os.path.join(work, "profile-data-" + name.split()[-1])) as browser:
            tab = browser.open(server.url + "index.html", 1000, 800)
            status = tab.wait_for("document.getElementById('status').textContent.includes('could not start') && "
                                  "document.getElementById('status').textContent", 120)
            check(expect in status and "reinstall" not in status and "own folder" not in status,
                  f"data {name}: {status!r}")


def case_missing_file_is_said(site):
    """A page whose program cannot be loaded says so instead of a blank field."""
    page, work = site.page, site.work
    for missing in ("purumokka.wasm", "purumokka.js"):
        folder = os.path.join(work, "without-" + missing)
        shutil.copytree(page, folder, ignore=shutil.ignore_patterns(missing))
        with Server(folder) as server, Browser(os.path.join(work, "profile-" + missing)) as browser:
            tab = browser.open(server.url + "index.html", 1000, 800)
            tab.wait_for("document.getElementById('status').textContent.includes('could not start')", 120)
            status = tab.evaluate("document.getElementById('status').textContent")
            check(tab.evaluate("getComputedStyle(canvas).display") == "none",
                  f"without {missing} the page says so in place of the field: {status!r}")


def case_full_screen(site):
    """The full-screen button, clicked or tapped (a user gesture), puts the
    page in full screen: the field as large as the screen allows, 4 : 3,
    centred between black bands, the lines of text gone; left, it is as before."""
    work, url = site.work, site.url
    for name, (w, h, ratio, mobile) in (("a desktop", (1000, 800, 1, False)), ("a phone", (844, 390, 3, True))):
        with Browser(os.path.join(work, "full-" + name.split()[-1])) as browser:
            tab = browser.open(url, w, h, ratio, mobile=mobile)
            tab.wait_for("typeof Module == 'object' && Module.running === true", 120)
            before = tab.evaluate(GEOMETRY)
            box = tab.box("#full-screen")
            press = tab.tap if mobile else tab.click
            press(box["x"] + box["width"] / 2, box["y"] + box["height"] / 2)
            tab.wait_for("document.fullscreenElement === document.documentElement", 30)
            # A phone held sideways had the field the screen's height already.
            g = tab.wait_for("document.body.classList.contains('full') && Math.abs(canvas.getBoundingClientRect()"
                             f".width - Math.min(innerWidth, innerHeight * 4 / 3)) <= 1 && ({GEOMETRY})", 30)
            full_w = min(g["vw"], g["vh"] * 4 / 3)
            check(abs(g["w"] - full_w) <= 1 and abs(g["w"] * 3 - g["h"] * 4) <= 4 / g["ratio"] and
                  abs(2 * g["x"] + g["w"] - g["vw"]) <= 2 and abs(2 * g["y"] + g["h"] - g["vh"]) <= 2,
                  f"{name}: in full screen the field fills the screen 4 : 3, centred ({g})")
            check(abs(g["bw"] - g["w"] * g["ratio"]) < 1 and abs(g["bh"] - g["h"] * g["ratio"]) < 1,
                  f"{name}: its canvas holds the displayed device pixels ({g['bw']} x {g['bh']})")
            hidden = tab.evaluate("['status', 'actions', 'controls'].every(id => "
                                  "getComputedStyle(document.getElementById(id)).display == 'none')")
            check(hidden, f"{name}: no line of text beside the field in full screen")
            if mobile:
                apart = tab.evaluate("""(() => { const f = canvas.getBoundingClientRect();
                    return ['level-down', 'level-up'].map(id => document.getElementById(id).getBoundingClientRect())
                      .every(b => b.width > 0 && (b.right <= f.left || b.left >= f.right)); })()""")
                check(apart, f"{name}: ← and → are in the bands beside the field")
            tab.evaluate("document.exitFullscreen().then(() => true)")
            after = tab.wait_for(f"!document.fullscreenElement && !document.body.classList.contains('full') && "
                                 f"canvas.width == {before['bw']} && ({GEOMETRY})", 30)
            check(after["controlsBottom"] == before["controlsBottom"] and after["w"] == before["w"],
                  f"{name}: out of full screen the page is as before ({after['w']} wide)")


def play_in_a_corner(tab, mobile):
    """A play under way, the pudding far from the corner the dots come from;
    the level changes only in a play."""
    if phase(tab) == PLAY:
        return
    tab.wait_for(f"Module._purumokka_phase() == {TITLE} || "
                 "Module._purumokka_steps() > Module._purumokka_phase_changed_at() + 256", 60)
    if mobile:
        tab.tap(*field_point(tab, 760, 560))
    else:
        move_to(tab, 760, 560)
        tab.key("Return")
    tab.wait_for(f"Module._purumokka_phase() == {PLAY}", 60)


def case_level_buttons(site):
    """On a touch screen ← and → buttons change the level once per press, as
    the keys do, and the field keeps the focus; with a mouse and keyboard they
    are not there, and the keys work as ever."""
    work, url = site.work, site.url
    for name, viewport, mobile in (("a phone", (390, 844, 3), True), ("a desktop", (1000, 800, 1), False)):
        with Browser(os.path.join(work, "levels-" + name.split()[-1])) as browser:
            tab = browser.open(url, *viewport, mobile=mobile)
            tab.wait_for("typeof Module == 'object' && Module.running === true", 120)
            start_playing(tab)
            shown = tab.evaluate("getComputedStyle(document.getElementById('levels')).display != 'none'")
            check(shown == mobile, f"{name}: the level buttons are {'shown' if shown else 'hidden'}")
            check(tab.evaluate("[document.documentElement, document.body].every(e => "
                               "getComputedStyle(e).overscrollBehaviorY == 'none')"),
                  f"{name}: no swipe pulls the page to refresh it")
            if not mobile:
                play_in_a_corner(tab, mobile)
                tab.key("ArrowRight")
                tab.wait_for("Module._purumokka_level() == 1", 30,
                             f"{name}: → on the keyboard stepping the level up")
                continue
            for button, level in (("#level-up", 1), ("#level-up", 2), ("#level-down", 1)):
                play_in_a_corner(tab, mobile)
                box = tab.box(button)
                tab.tap(box["x"] + box["width"] / 2, box["y"] + box["height"] / 2)
                tab.wait_for(f"Module._purumokka_level() == {level}", 30)
                after = steps(tab)
                tab.wait_for(f"Module._purumokka_steps() > {after + 30}", 60)
                check(tab.evaluate("Module._purumokka_level()") == level,
                      f"{name}: a tap on {button} makes the level {level}, one step per tap")
            check(tab.evaluate("document.activeElement === canvas"), f"{name}: the field keeps the focus")


def cache_holds(version, names):
    return (f"caches.keys().then(keys => keys.length == 1 && keys[0] == 'purumokka-{version}' && "
            f"caches.open(keys[0])).then(c => c && c.keys()).then(r => !!r && "
            f"{json.dumps(names)}.every(n => r.some(q => q.url.endsWith('/' + n))))")


def case_offline_and_new_version(site):
    """After one visit the page starts and plays with the server gone; a new
    build served later is taken at the next visit, its cache replacing the old."""
    page, work = site.page, site.work
    folder = os.path.join(work, "offline-page")
    shutil.copytree(page, folder)
    server = Server(folder).start()
    url = server.url + "index.html"
    try:
        with Browser(os.path.join(work, "offline")) as browser:
            tab = browser.open(url, 1000, 800)
            tab.wait_for("typeof Module == 'object' && Module.running === true", 120)
            old = tab.evaluate("Module.build.version")
            kept = ["index.html", "page.js", "page.css", "record_keeper.js", "record_store.js", "build.json",
                    "manifest.webmanifest", "icons/512.png"] + [f"purumokka.{x}?v={old}" for x in ("js", "wasm", "data")]
            tab.wait_for(cache_holds(old, kept), 120)
            server.stop()
            reload(tab, what="with the server gone, the game starting from the browser's cache")
            hit_at_once(tab)
            record = tab.wait_for(f"({READ_RECORD}).then(r => r && r.plays == 1 && r)", 60)
            check(record["bytes"] == RECORD_BYTES, f"and a hit is stored ({record})")

            new = "0123456789abcdef"
            with open(os.path.join(folder, "build.json")) as f:
                build = json.load(f)
            build["version"] = new
            with open(os.path.join(folder, "build.json"), "w") as f:
                json.dump(build, f)
            with open(os.path.join(folder, "page.js"), "a") as f:
                f.write("\nwindow.newBuild = true;\n")
            server = Server(folder, server.port).start()
            reload(tab)
            check(tab.evaluate("Module.build.version") == new and tab.evaluate("window.newBuild === true"),
                  "a new build on the server is taken at the next visit")
            tab.wait_for(cache_holds(new, kept[:-3] + [f"purumokka.{x}?v={new}" for x in ("js", "wasm", "data")]), 120,
                         "the new build's files kept under its version, the old version's cache gone")
            server.stop()
            reload(tab)
            check(tab.evaluate("Module.build.version") == new and tab.evaluate("window.newBuild === true"),
                  "offline again, the page is the new build")
    finally:
        server.stop()


def case_installable(site):
    """Chromium reads the manifest without a complaint and finds the page
    installable; each icon is the size the manifest gives it."""
    work, url = site.work, site.url
    with Browser(os.path.join(work, "install")) as browser:
        tab = browser.open(url, 1000, 800)
        tab.wait_for("typeof Module == 'object' && Module.running === true", 120)
        tab.wait_for("caches.has('purumokka-' + Module.build.version)", 120)
        got = tab.send("Page.getAppManifest")
        manifest = got.get("manifest", {})
        check(got["errors"] == [] and manifest.get("name") == "プルモッカ！" and
              json.loads(got["data"]).get("short_name") == "Purumokka!" and
              manifest.get("display") in ("kFullscreen", "kStandalone") and manifest.get("orientation") == "LANDSCAPE",
              f"the manifest names the game, full screen and landscape ({got['errors']}, {manifest})")
        sizes = [icon["sizes"] for icon in manifest.get("icons", [])]
        right = tab.evaluate(f"""Promise.all({json.dumps(manifest.get('icons', []))}.map(icon => new Promise(done => {{
            const image = new Image();
            image.onload = () => done(image.naturalWidth + 'x' + image.naturalHeight == icon.sizes);
            image.onerror = () => done(false);
            image.src = icon.url;
          }}))).then(all => all.every(Boolean))""")
        check("192x192" in sizes and "512x512" in sizes and right, f"its icons are there, at their sizes ({sizes})")
        errors = tab.send("Page.getInstallabilityErrors")["installabilityErrors"]
        check(errors == [], f"Chromium finds the page installable ({errors})")


def case_without_secure_context(site):
    """Served under a name that is not this machine, over http: no service
    worker, no Web Locks, no digests; the page plays and stores all the same."""
    page, work = site.page, site.work
    with Server(page) as server, \
            Browser(os.path.join(work, "insecure"), args=["--host-resolver-rules=MAP purumokka.test 127.0.0.1"]) as browser:
        tab = browser.open(f"http://purumokka.test:{server.port}/index.html", 1000, 800)
        tab.wait_for("typeof Module == 'object' && Module.running === true", 120)
        check(tab.evaluate("!isSecureContext && !navigator.serviceWorker"), "the page is not in a secure context")
        hit_at_once(tab)
        record = tab.wait_for(f"({READ_RECORD}).then(r => r && r.plays == 1 && r)", 60)
        check(record["bytes"] == RECORD_BYTES, f"without a service worker the game plays and stores ({record})")


PERSIST_DECLINED = ("window.keepAsked = 0; StorageManager.prototype.persisted = () => Promise.resolve(false);"
                    "StorageManager.prototype.persist = () => { window.keepAsked++; return Promise.resolve(false); };")


def case_storage_kept(site):
    """The browser is asked to keep the site's storage once the first save is
    stored, and only once; declined, the page says so once, pointing to a file."""
    work, url = site.work, site.url
    with Browser(os.path.join(work, "persist")) as browser:
        tab = browser.open(url, 1000, 800, before_load=PERSIST_DECLINED)
        tab.wait_for("typeof Module == 'object' && Module.running === true", 120)
        start_playing(tab)
        check(tab.evaluate("window.keepAsked") == 0, "no record yet: the browser is not asked to keep it")
        hit_at_once(tab)
        tab.wait_for(f"({READ_RECORD}).then(r => r && r.plays == 1)", 60)
        line = tab.wait_for("window.keepAsked == 1 && document.getElementById('status').textContent", 60)
        check("Save the record" in line, f"after the first save it is asked, and its refusal told: {line!r}")
        retry_and_hit(tab)
        tab.wait_for(f"({READ_RECORD}).then(r => r && r.plays == 2)", 60)
        line = tab.evaluate("document.getElementById('status').textContent")
        check(tab.evaluate("window.keepAsked") == 1 and line.count("Save the record") == 1,
              f"a second save asks no more, and the line says it once: {line!r}")


# The SHA-256 of the record the page keeps, and its size.
STORED_SUM = in_layout("""new Promise((resolve, reject) => {
  const req = indexedDB.open(RECORD_FOLDER);
  req.onerror = () => reject(req.error);
  req.onsuccess = () => {
    const get = req.result.transaction(RECORD_STORE).objectStore(RECORD_STORE).get(RECORD_PATH);
    get.onsuccess = () => { req.result.close(); resolve(get.result && get.result.contents); };
  };
}).then(c => c ? crypto.subtle.digest('SHA-256', c).then(d => [c.byteLength,
    Array.from(new Uint8Array(d), b => b.toString(16).padStart(2, '0')).join('')]) : null)""")


def record_file(ints, size=RECORD_BYTES):
    """A record file as the desktop game writes it, cut or padded to size."""
    data = bytearray(RECORD_BYTES)
    for index, value in ints.items():
        data[4 * index:4 * index + 4] = value.to_bytes(4, "little", signed=True)
    return bytes(data[:size]) + bytes(range(256))[:max(0, size - RECORD_BYTES)]


def choose_record_file(tab, path):
    """Gives the page's file input a file, as the player's choice would."""
    element = tab.send("Runtime.evaluate", expression="document.getElementById('record-file')")["result"]
    tab.send("DOM.setFileInputFiles", files=[path], objectId=element["objectId"])


def load_record_file(tab, path):
    """Loads a record file with the player's confirmation; returns what was asked."""
    tab.evaluate("window.oldPage = true; window.asked = []; "
                 "window.confirm = text => { window.asked.push(text); localStorage.asked = text; return true; }")
    choose_record_file(tab, path)
    tab.wait_for("!window.oldPage && typeof Module == 'object' && Module.running === true", 120)
    return tab.evaluate("localStorage.asked")


def case_record_carried(site):
    """A record file made by the desktop game, loaded into the page (asked
    first, both records described), played once and saved again: every earlier
    play and the new one are in it, every other byte as it was."""
    work, url = site.work, site.url
    import hashlib
    downloads = os.path.join(work, "downloads")
    os.makedirs(downloads)
    ints = {i: 1000 + i for i in range(10)}
    ints.update({10: 4_000_000, 11: 7, 1_000_010: -42, 12 + 500: 123_456})
    ints.update({12 + n: 100 * n for n in range(1, 8)})
    fixture = record_file(ints)
    path = os.path.join(work, "desktop.record")
    with open(path, "wb") as f:
        f.write(fixture)
    with Browser(os.path.join(work, "carried")) as browser:
        browser.send("Browser.setDownloadBehavior", behavior="allow", downloadPath=downloads)
        tab = browser.open(url, 1000, 800)
        tab.wait_for("typeof Module == 'object' && Module.running === true", 120)
        hit_at_once(tab)
        mine = tab.wait_for(f"({READ_RECORD}).then(r => r && r.plays == 1 && r)", 60)
        asked = load_record_file(tab, path)
        check(f"best {mine['best']}, 1 plays" in asked and "best 4000000, 7 plays" in asked,
              f"the player is asked, with both records' best and plays: {asked!r}")
        stored = tab.evaluate(STORED_SUM)
        check(stored == [RECORD_BYTES, hashlib.sha256(fixture).hexdigest()],
              "the loaded record is stored byte for byte")
        check(tab.evaluate("Module._purumokka_play_no()") == 8, "the game goes on from its play 8")

        second = browser.open(url, 1000, 800)
        second.wait_for("document.getElementById('status').textContent.includes('already open')", 120)
        check(second.evaluate("document.getElementById('load-record').hidden"),
              "a second tab offers no record to load")
        second.close()

        move_to(tab, 400, 500)
        tab.key("Return")
        tab.wait_for(f"Module._purumokka_phase() == {PLAY}")
        tab.wait_for("Module._purumokka_steps() > 30 + Module._purumokka_phase_changed_at()")  # it scores
        move_to(tab, 2, 2)
        tab.wait_for(f"Module._purumokka_phase() == {RESULT}", 120)
        tab.wait_for(f"({READ_RECORD}).then(r => r && r.plays == 8)", 60)
        tab.wait_for("Module.recordKeeper.pending == 0")
        box = tab.box("#save-record")
        tab.click(box["x"] + box["width"] / 2, box["y"] + box["height"] / 2)
        saved_path = os.path.join(downloads, "SCORE.プルモッカ！")
        end = time.monotonic() + 60
        while time.monotonic() < end and not (os.path.exists(saved_path) and
                                              os.path.getsize(saved_path) == RECORD_BYTES):
            time.sleep(0.2)
        with open(saved_path, "rb") as f:
            saved = f.read()
        score = int.from_bytes(saved[4 * 20:4 * 20 + 4], "little", signed=True)
        expected = record_file({**ints, 11: 8, 12 + 8: score})
        check(saved == expected and score > 0,
              f"saved, the record holds the 7 plays of the file and play 8 ({score}), every other byte unchanged")


def case_damaged_record_files(site):
    """A record file cut short, cut inside an integer, with a negative best and
    count, or longer than a record is read by the desktop's rules."""
    work, url = site.work, site.url
    import hashlib
    rows = (
        ("cut short, best and count negative", record_file({10: -3, 11: -5, 12: 9, 13: 77}, 100),
         record_file({10: 0, 11: 0, 12: 9, 13: 77})),
        ("cut inside the play count", record_file({10: 500, 11: 0x0201}, 46), record_file({10: 500, 11: 0x0201})),
        ("longer than a record", record_file({10: 77, 11: 3, 15: 77}, RECORD_BYTES + 100),
         record_file({10: 77, 11: 3, 15: 77})),
    )
    with Browser(os.path.join(work, "damaged-records")) as browser:
        tab = browser.open(url, 1000, 800)
        tab.wait_for("typeof Module == 'object' && Module.running === true", 120)
        for name, data, expected in rows:
            path = os.path.join(work, "record-" + name.split()[0] + name.split()[-1])
            with open(path, "wb") as f:
                f.write(data)
            load_record_file(tab, path)
            stored = tab.evaluate(STORED_SUM)
            check(stored == [RECORD_BYTES, hashlib.sha256(expected).hexdigest()],
                  f"a file {name} is read as the desktop reads it")


def case_no_load_while_saving(site):
    """While a save is still pending a record file is not loaded: the page says
    why, and asks nothing."""
    work, url = site.work, site.url
    path = os.path.join(work, "pending.record")
    with open(path, "wb") as f:
        f.write(record_file({10: 50, 11: 40}))
    with Browser(os.path.join(work, "pending")) as browser:
        tab = browser.open(url, 1000, 800, before_load=KEEPERS["silent"])
        tab.wait_for("typeof Module == 'object' && Module.running === true", 120)
        hit_at_once(tab)
        tab.evaluate("window.asked = []; window.confirm = text => { window.asked.push(text); return true; }")
        choose_record_file(tab, path)
        line = tab.wait_for("document.getElementById('status').textContent.includes('still being saved') && "
                            "[document.getElementById('status').textContent, Module.recordKeeper.pending]", 60)
        check(line[1] > 0 and tab.evaluate("window.asked.length") == 0,
              f"a file chosen while a save is pending is not loaded, and the page says so: {line[0]!r}")
        record = tab.wait_for(f"({READ_RECORD}).then(r => r && r.plays == 1 && r)", 90)
        check(record["best"] != 50, f"the record stored is the game's own ({record})")


# In this order: the restart goes on from the first visit's record.
CASES = [
    case_first_visit,
    case_restart_keeps_record,
    case_opened_without_focus,
    case_webgl_renderer,
    case_every_screen,
    case_touch,
    case_unreadable_record_is_not_saved_over,
    case_further_record_is_not_saved_over,
    case_two_tabs_without_web_locks,
    case_keeper_cannot_work,
    case_closed_with_a_save_pending,
    case_site_data_cleared,
    case_full_screen,
    case_level_buttons,
    case_installable,
    case_offline_and_new_version,
    case_without_secure_context,
    case_storage_kept,
    case_record_carried,
    case_damaged_record_files,
    case_no_load_while_saving,
    case_strict_content_security_policy,
    case_opened_as_a_file,
    case_damaged_files,
    case_missing_file_is_said,
]


def show_what_the_pages_said(failed):
    if failed:
        for tab in tabs_of_the_case:
            print(f"--- the console of tab {tab.target}:\n{tab.console_text()}", flush=True)
    tabs_of_the_case.clear()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--page", required=True, help="the page's folder (index.html, purumokka.js...)")
    parser.add_argument("--keep", help="where screenshots go (default: a temporary folder)")
    parser.add_argument("--only", help="only the cases whose name holds this")
    args = parser.parse_args()
    if not os.path.isfile(os.path.join(args.page, "index.html")):
        parser.error(f"no page in {args.page}: build it first (./test --web)")
    work = tempfile.mkdtemp(prefix="purumokka-web-")
    args.keep = args.keep or work
    os.makedirs(args.keep, exist_ok=True)
    with Server(args.page) as server:
        site = types.SimpleNamespace(page=args.page, work=work, keep=args.keep,
                                     profile=os.path.join(work, "profile"), url=server.url + "index.html")
        cases = [(case.__name__[len("case_"):].replace("_", " "), case) for case in CASES]
        return run_cases(cases, args.only, site, after_case=show_what_the_pages_said)


if __name__ == "__main__":
    sys.exit(main())
