#!/usr/bin/env python3
"""Checks the browser-test tools on a small fixture page: python3 tests/web/cdp_selftest.py"""
import http.client
import os
import sys
import tempfile
import time
import traceback
import types

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cdp  # noqa: E402
from png import png_pixels  # noqa: E402
import serve  # noqa: E402

FIXTURE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixture")
CANVAS_COLOUR = (0, 128, 255)
browsers = []  # every browser a check started, so a failure can show their consoles


def start_browser(profile):
    browsers.append(cdp.Browser(profile))
    return browsers[-1]


def expect(condition, message):
    if not condition:
        raise AssertionError(message)


def get(port, path):
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=cdp.TIMEOUT)
    connection.request("GET", path)  # sent as written: http.client leaves ".." alone
    response = connection.getresponse()
    response.read()
    connection.close()
    return response


def check_server(env):
    scratch = env.scratch
    folder = os.path.join(scratch, "site")
    os.makedirs(os.path.join(folder, "sub"))
    for name in ("index.html", "game.js", "game.wasm", "game.data", "sub/page.html"):
        with open(os.path.join(folder, name), "w") as f:
            f.write("x")
    with open(os.path.join(scratch, "secret"), "w") as f:
        f.write("outside")
    os.symlink(os.path.join(scratch, "secret"), os.path.join(folder, "link"))
    cases = [
        ("/index.html", 200, "text/html; charset=utf-8"),
        ("/game.js", 200, "text/javascript"),
        ("/game.wasm", 200, "application/wasm"),
        ("/game.data", 200, "application/octet-stream"),
        ("/sub/page.html?x=1", 200, "text/html; charset=utf-8"),
        ("/../secret", 403, None),
        ("/sub/../../secret", 403, None),
        ("/%2e%2e/secret", 403, None),
        ("/sub/%2E%2E/index.html", 403, None),
        ("/link", 403, None),
        ("/missing", 404, None),
    ]
    with serve.Server(folder) as server:
        expect(server.url.startswith("http://127.0.0.1:"), server.url)
        for path, status, content_type in cases:
            response = get(server.port, path)
            expect(response.status == status, f"{path}: status {response.status}, expected {status}")
            expect(response.getheader("Cache-Control") == "no-store", f"{path}: no Cache-Control: no-store")
            if content_type:
                got = response.getheader("Content-Type")
                expect(got == content_type, f"{path}: Content-Type {got}, expected {content_type}")


def check_frames_run(env):
    tab = env.browser.open(env.url)
    expect(tab.evaluate("[innerWidth, innerHeight]") == [800, 600], "viewport is not 800x600")
    start = tab.wait_for("frameCount")
    tab.wait_for(f"frameCount > {start + 30}")
    try:
        tab.wait_for("notDefinedYet.ready", timeout=1)
        raise AssertionError("waiting on an expression that throws succeeded")
    except cdp.CdpError as error:
        expect("notDefinedYet is not defined" in str(error), f"the last value is not shown: {error}")


def check_keys(env):
    tab = env.browser.open(env.url)
    tab.focus("#canvas")
    expect(tab.evaluate("document.hasFocus() && document.activeElement.id") == "canvas", "canvas not focused")
    for name, (key, code, number, _) in cdp.KEYS.items():
        since = len(tab.console)
        tab.key(name)
        tab.wait_console(f"^log: keydown key={key} code={code} keyCode={number}$", since)
        tab.wait_console(f"^log: keyup key={key} code={code} keyCode={number}$", since)


def check_mouse(env):
    tab = env.browser.open(env.url)
    box = tab.box("#canvas")
    x, y = box["x"] + 30, box["y"] + 20
    tab.mouse("mouseMoved", x, y)
    tab.wait_console("^log: mousemove x=30 y=20 ")
    tab.mouse("mousePressed", x + 1, y)
    tab.wait_console("^log: mousedown x=31 y=20 button=0$")
    tab.mouse("mouseReleased", x + 2, y + 1)
    tab.wait_console("^log: mouseup x=32 y=21 button=0$")


def check_screenshot(env):
    tab = env.browser.open(env.url)
    tab.wait_for("frameCount > 2")
    path = os.path.join(env.scratch, "page.png")
    width, height, rows = png_pixels(tab.screenshot(path))
    expect((width, height) == (800, 600), f"page screenshot is {width}x{height}")
    with open(path, "rb") as f:
        expect(png_pixels(f.read())[:2] == (800, 600), "the saved file differs")
    expect(rows[50 + 100][100 + 160] == CANVAS_COLOUR, f"canvas middle is {rows[150][260]}")
    expect(rows[10][10] == (255, 255, 255), f"page corner is {rows[10][10]}")
    width, height, rows = png_pixels(tab.screenshot(selector="#canvas"))
    expect((width, height) == (320, 200), f"canvas screenshot is {width}x{height}")
    colours = {pixel for row in rows for pixel in row}
    expect(colours == {CANVAS_COLOUR}, f"canvas screenshot has colours {sorted(colours)[:5]}")


def frames_during_a_second(tab):
    # Frames that do not come can only be seen by waiting a while.
    start = tab.evaluate("frameCount")
    time.sleep(1)
    return tab.evaluate("frameCount") - start


def check_hide_and_show(env):
    tab, other = env.browser.open(env.url), env.browser.open(env.url)
    tab.wait_for("frameCount > 2")
    tab.hide()
    tab.wait_for("document.visibilityState == 'hidden' && document.hidden")
    tab.wait_console("^log: visibility hidden$")
    expect(frames_during_a_second(tab) <= 1, "animation frames go on in a hidden tab")
    start = other.evaluate("frameCount")
    other.wait_for(f"document.visibilityState == 'visible' && frameCount > {start + 10}")
    tab.show()
    tab.wait_for("document.visibilityState == 'visible'")
    tab.wait_console("^log: visibility visible$")
    start = tab.evaluate("frameCount")
    tab.wait_for(f"frameCount > {start + 10}")


def check_two_tabs(env):
    first, second = env.browser.open(env.url), env.browser.open(env.url)
    for tab in (first, second):
        start = tab.evaluate("frameCount")
        tab.wait_for(f"frameCount > {start + 10}")
    first.key("ArrowLeft")
    second.key("ArrowRight")
    first.wait_console("^log: keyup key=ArrowLeft ")
    second.wait_console("^log: keyup key=ArrowRight ")
    expect(not any("ArrowRight" in line for line in first.console), "the first tab got the second's key")
    expect(not any("ArrowLeft" in line for line in second.console), "the second tab got the first's key")


def check_store_survives_restart(env):
    profile = os.path.join(env.scratch, "restarted")
    browser = start_browser(profile)
    tab = browser.open(env.url)
    expect(tab.wait_for("window.stored !== undefined && [window.stored]") == [None], "a new profile has a value")
    box = tab.box("#canvas")
    tab.click(box["x"] + 5, box["y"] + 5)
    value = tab.wait_console("^log: stored ").split("stored ", 1)[1]
    browser.close()
    browser = start_browser(profile)
    tab = browser.open(env.url)
    stored = tab.wait_for("window.stored !== undefined && [window.stored]")[0]
    expect(stored == value, f"after the restart the store holds {stored!r}, expected {value!r}")


CHECKS = [
    check_server,
    check_frames_run,
    check_keys,
    check_mouse,
    check_screenshot,
    check_hide_and_show,
    check_two_tabs,
    check_store_survives_restart,
]


def main():
    failures = 0
    begin = time.monotonic()
    with tempfile.TemporaryDirectory(prefix="cdp-selftest-") as scratch, serve.Server(FIXTURE) as server:
        shared = start_browser(os.path.join(scratch, "profile"))
        env = types.SimpleNamespace(url=server.url + "index.html", browser=shared, scratch=scratch)
        for check in CHECKS:
            name = check.__name__[len("check_"):]
            start, mine = time.monotonic(), len(browsers)
            try:
                check(env)
                print(f"ok    {name} ({time.monotonic() - start:.1f} s)", flush=True)
            except Exception:
                failures += 1
                print(f"FAIL  {name}\n{traceback.format_exc()}", flush=True)
                for browser in [shared] + browsers[mine:]:
                    for tab in browser.tabs.values():
                        print(f"--- console of tab {tab.target}:\n{tab.console_text()}")
            finally:
                for browser in browsers[mine:]:
                    browser.close()
                for tab in list(shared.tabs.values()):
                    tab.close()
        shared.close()
    print(f"{len(CHECKS) - failures} of {len(CHECKS)} checks passed in {time.monotonic() - begin:.1f} s")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
