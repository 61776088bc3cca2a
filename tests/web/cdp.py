"""Drives Debian's headless Chromium over the DevTools protocol for the browser tests.

    with Browser(profile) as browser:
        tab = browser.open(url, 800, 600)
        tab.wait_for("document.readyState == 'complete'")
        tab.key("Return")

Debian 12 ships websockets 10.4, which has no synchronous client, so the
asyncio client runs on a loop in a background thread behind plain calls.
"""
import asyncio
import base64
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from harness import Failure  # noqa: E402

try:
    import websockets
except ImportError:
    # A python3 other than Debian's (pyenv, venv) does not look where apt put it.
    sys.path.append("/usr/lib/python3/dist-packages")
    import websockets

TIMEOUT = 60  # seconds; generous because the machine is shared and slow at times

# name: (key, code, windowsVirtualKeyCode, text)
KEYS = {
    "Return": ("Enter", "Enter", 13, "\r"),
    "ArrowLeft": ("ArrowLeft", "ArrowLeft", 37, ""),
    "ArrowRight": ("ArrowRight", "ArrowRight", 39, ""),
}


class CdpError(Exception):
    pass


class WaitTimeout(CdpError, Failure):
    """A wait whose condition never held: the case fails with what it waited for."""


def chromium_path():
    return os.environ.get("CHROMIUM") or shutil.which("chromium") or "/usr/bin/chromium"


class Browser:
    """One headless Chromium on a given profile folder; kept after close() so a
    test can start another Browser on it and find its stores again."""

    def __init__(self, profile, args=(), timeout=TIMEOUT):
        self.profile = os.path.abspath(profile)
        os.makedirs(self.profile, exist_ok=True)
        port_file = os.path.join(self.profile, "DevToolsActivePort")
        if os.path.exists(port_file):
            os.remove(port_file)  # left by an earlier run; its port is stale
        command = [
            chromium_path(),
            "--headless=new",
            "--remote-debugging-port=0",
            f"--user-data-dir={self.profile}",
            "--no-first-run",
            "--no-default-browser-check",
            "--mute-audio",
            # WebGL in software, without the warning that its automatic fallback is
            # deprecated; the game itself draws into a 2D canvas.
            "--enable-unsafe-swiftshader",
            *args,
            "about:blank",
        ]
        if os.geteuid() == 0:
            command.insert(1, "--no-sandbox")  # Chromium refuses to start as root otherwise
        self.log_path = os.path.join(self.profile, "chromium.log")
        with open(self.log_path, "wb") as log:
            self.process = subprocess.Popen(
                command, stdin=subprocess.DEVNULL, stdout=log, stderr=log, start_new_session=True
            )
        self._loop = asyncio.new_event_loop()
        threading.Thread(target=self._loop.run_forever, daemon=True).start()
        self._next_id = 0
        self._pending = {}
        self.tabs = {}
        self._closed = False
        self._lock = threading.Lock()
        try:
            lines = _wait(lambda: self._read_port_file(port_file), timeout, "DevToolsActivePort")
            url = f"ws://127.0.0.1:{lines[0]}{lines[1]}"
            self._ws = self._run(_connect(url), timeout)
            self._receiver = self._run_async(self._receive())
        except BaseException:
            self._kill()
            self._loop.call_soon_threadsafe(self._loop.stop)
            raise

    def _read_port_file(self, port_file):
        if self.process.poll() is not None:
            raise CdpError(f"Chromium exited with {self.process.returncode}:\n{self.log_tail()}")
        try:
            with open(port_file) as f:
                lines = f.read().split("\n")
        except FileNotFoundError:
            return None
        return lines if len(lines) >= 2 and lines[1] else None  # it may be half written

    def log_tail(self, count=20):
        with open(self.log_path, errors="replace") as f:
            return "".join(f.readlines()[-count:])

    def _run_async(self, coroutine):
        return asyncio.run_coroutine_threadsafe(coroutine, self._loop)

    def _run(self, coroutine, timeout):
        return self._run_async(coroutine).result(timeout)

    async def _receive(self):
        try:
            async for text in self._ws:
                message = json.loads(text)
                if "id" in message:
                    future = self._pending.pop(message["id"], None)
                    if future and not future.done():
                        future.set_result(message)
                elif message.get("sessionId") in self.tabs:
                    self.tabs[message["sessionId"]]._event(message)
        except websockets.ConnectionClosed:
            pass  # the browser went away; what was waiting for it fails below
        finally:
            for future in list(self._pending.values()):
                if not future.done():
                    future.set_exception(CdpError("the browser connection closed"))

    def send(self, method, session=None, timeout=TIMEOUT, **params):
        with self._lock:
            self._next_id += 1
            message = {"id": self._next_id, "method": method, "params": params}
            if session:
                message["sessionId"] = session
            future = self._loop.create_future()
            self._pending[message["id"]] = future

        async def exchange():
            await self._ws.send(json.dumps(message))
            return await future

        reply = self._run(exchange(), timeout)
        if "error" in reply:
            raise CdpError(f"{method}: {reply['error'].get('message')} {reply['error'].get('data', '')}")
        return reply["result"]

    def open(self, url, width=800, height=600, scale=1, mobile=False, before_load=None):
        """A new tab, in a window of its own, showing url with its viewport pinned to
        width x height at the device-pixel ratio `scale` from before the page loads.
        `mobile` makes it a touch device; `before_load` is a script run in every
        document of the tab before the page's own."""
        target = self.send("Target.createTarget", url="about:blank", newWindow=True)["targetId"]
        session = self.send("Target.attachToTarget", targetId=target, flatten=True)["sessionId"]
        tab = Tab(self, target, session)
        self.tabs[session] = tab
        for domain in ("Runtime", "Log", "Page"):
            tab.send(f"{domain}.enable")
        tab.set_viewport(width, height, scale, mobile)
        if before_load:
            tab.send("Page.addScriptToEvaluateOnNewDocument", source=before_load)
        tab.send("Page.navigate", url=url)
        tab.wait_for("document.readyState == 'complete' && location.href != 'about:blank'")
        return tab

    def close(self, timeout=TIMEOUT):
        """Closes the browser the way a user would, so the profile is written out."""
        if self._closed:
            return
        self._closed = True
        try:
            self.send("Browser.close", timeout=timeout)
        except Exception:
            pass  # the connection may drop before the reply comes
        try:
            self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            self._kill()
        self._run(self._ws.close(), timeout)
        self._receiver.result(timeout)
        self._loop.call_soon_threadsafe(self._loop.stop)

    def _kill(self):
        try:
            os.killpg(self.process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        self.process.wait()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


class Tab:
    def __init__(self, browser, target, session):
        self.browser = browser
        self.target = target
        self.session = session
        self.console = []  # "type: text" lines: console calls, uncaught exceptions, browser log
        self._changed = threading.Condition()

    def send(self, method, timeout=TIMEOUT, **params):
        return self.browser.send(method, self.session, timeout, **params)

    def _event(self, message):
        method, params = message["method"], message.get("params", {})
        if method == "Runtime.consoleAPICalled":
            text = " ".join(_describe(arg) for arg in params.get("args", []))
            line = f"{params['type']}: {text}"
        elif method == "Runtime.exceptionThrown":
            details = params["exceptionDetails"]
            line = f"exception: {details.get('exception', {}).get('description') or details.get('text')}"
        elif method == "Log.entryAdded":
            entry = params["entry"]
            line = f"{entry['level']}: {entry['text']} {entry.get('url', '')}".rstrip()
        else:
            return
        with self._changed:
            self.console.append(line)
            self._changed.notify_all()

    def wait_console(self, pattern, since=0, timeout=TIMEOUT, what=None):
        """The first console line from index `since` on that matches the regular expression;
        WaitTimeout, saying `what` was awaited, when none comes."""
        regex = re.compile(pattern)

        def find():
            return next((line for line in self.console[since:] if regex.search(line)), None)

        with self._changed:
            if not self._changed.wait_for(find, timeout):
                raise WaitTimeout(f"timed out after {timeout} s: {what or 'a console line'} "
                                  f"(no line matches {pattern!r})")
            return find()

    def console_text(self):
        return "\n".join(self.console)

    def evaluate(self, expression, timeout=TIMEOUT):
        """The value of a JavaScript expression, awaited if it is a promise."""
        result = self.send(
            "Runtime.evaluate", timeout, expression=expression, awaitPromise=True, returnByValue=True
        )
        if "exceptionDetails" in result:
            details = result["exceptionDetails"]
            raise CdpError(f"{expression}: {details.get('exception', {}).get('description') or details['text']}")
        return result["result"].get("value")

    def wait_for(self, expression, timeout=TIMEOUT, what=None):
        """Waits until the expression (or the promise it gives) is truthy and returns its value;
        WaitTimeout, saying `what` was awaited (else the expression), when it never is.

        The page polls on its own timers, so one round trip does the whole wait."""
        script = f"""new Promise(resolve => {{
            const end = performance.now() + {timeout * 1000};
            const poll = async () => {{
                let value, done = false;
                try {{ value = await ({expression}); done = !!value; }} catch (e) {{ value = `threw ${{e}}`; }}
                if (done || performance.now() > end) resolve([done, value]);
                else setTimeout(poll, 20);
            }};
            poll();
        }})"""
        deadline = time.monotonic() + timeout
        while True:
            try:
                done, value = self.evaluate(script, timeout + 10)
                break
            except CdpError as error:
                # A navigation destroys the context the promise ran in; wait in the next one.
                if ("context" not in str(error) and "navigated" not in str(error)) or \
                        time.monotonic() > deadline:
                    raise
        if not done:
            if what:
                raise WaitTimeout(f"timed out after {timeout} s: {what} (the page's "
                                  f"{expression} was still {value!r})")
            raise WaitTimeout(f"still not true after {timeout} s: {expression}\nlast value: {value!r}")
        return value

    def set_viewport(self, width, height, scale=1, mobile=False):
        # --window-size leaves a smaller page area in headless mode; this pins it exactly.
        self.send(
            "Emulation.setDeviceMetricsOverride",
            width=width, height=height, deviceScaleFactor=scale, mobile=mobile,
        )
        if mobile:
            self.send("Emulation.setTouchEmulationEnabled", enabled=True, maxTouchPoints=5)

    def touch(self, kind, points):
        """kind is 'touchStart', 'touchMove', 'touchEnd'; points are (x, y) in page coordinates."""
        self.send("Input.dispatchTouchEvent", type=kind,
                  touchPoints=[{"x": x, "y": y, "id": i} for i, (x, y) in enumerate(points)])

    def tap(self, x, y):
        self.touch("touchStart", [(x, y)])
        self.touch("touchEnd", [])

    def box(self, selector):
        """The element's box in page coordinates: {x, y, width, height}."""
        return self.evaluate(
            f"(() => {{ const r = document.querySelector({json.dumps(selector)}).getBoundingClientRect();"
            " return {x: r.x, y: r.y, width: r.width, height: r.height}; })()"
        )

    def mouse(self, kind, x, y, button="left"):
        """kind is 'mouseMoved', 'mousePressed' or 'mouseReleased'."""
        pressed = kind == "mousePressed"
        self.send(
            "Input.dispatchMouseEvent", type=kind, x=x, y=y,
            button=button if kind != "mouseMoved" else "none",
            buttons=1 if pressed else 0, clickCount=1 if kind != "mouseMoved" else 0,
        )

    def click(self, x, y):
        for kind in ("mouseMoved", "mousePressed", "mouseReleased"):
            self.mouse(kind, x, y)

    def key_down(self, name):
        key, code, vk, text = KEYS[name]
        self.send(
            "Input.dispatchKeyEvent", type="keyDown" if text else "rawKeyDown",
            key=key, code=code, windowsVirtualKeyCode=vk, nativeVirtualKeyCode=vk, text=text,
        )

    def key_up(self, name):
        key, code, vk, _ = KEYS[name]
        self.send(
            "Input.dispatchKeyEvent", type="keyUp",
            key=key, code=code, windowsVirtualKeyCode=vk, nativeVirtualKeyCode=vk,
        )

    def key(self, name):
        self.key_down(name)
        self.key_up(name)

    def screenshot(self, path=None, selector=None):
        """A PNG of the viewport, or of the element's box; written to path if given."""
        params = {"format": "png"}
        if selector:
            params["clip"] = {**self.box(selector), "scale": 1}
        data = base64.b64decode(self.send("Page.captureScreenshot", **params)["data"])
        if path:
            with open(path, "wb") as f:
                f.write(data)
        return data

    # What hides a tab in headless Chromium 156, as a real browser would (visibilitychange
    # fires, animation frames stop): minimizing its window, or another tab becoming the
    # active one in its window (Target.activateTarget switches back; new tabs go to the
    # window last active, though, so that is hard to aim). Page.setWebLifecycleState
    # "frozen" hides it too but "active" does not show it again; focus emulation and
    # Page.bringToFront change only the focus.
    def hide(self):
        # Focus emulation (focus()) keeps a tab visible: a minimized window has no focus.
        self.send("Emulation.setFocusEmulationEnabled", enabled=False)
        self._window_state("minimized")

    def show(self):
        self._window_state("normal")

    def _window_state(self, state):
        window = self.browser.send("Browser.getWindowForTarget", targetId=self.target)["windowId"]
        self.browser.send("Browser.setWindowBounds", windowId=window, bounds={"windowState": state})

    def focus(self, selector=None):
        """Makes document.hasFocus() true, as in the window the player is using,
        and focuses the element if one is given."""
        self.send("Emulation.setFocusEmulationEnabled", enabled=True)
        if selector:
            self.evaluate(f"document.querySelector({json.dumps(selector)}).focus()")

    def close(self):
        """Closes the tab as a player would, and waits until it is gone: its page
        has had its pagehide and unload by then."""
        self.browser.send("Target.closeTarget", targetId=self.target)
        self.browser.tabs.pop(self.session, None)
        _wait(lambda: all(t["targetId"] != self.target
                          for t in self.browser.send("Target.getTargets")["targetInfos"]),
              TIMEOUT, "the tab to close")


async def _connect(url):
    # Screenshots are bigger than the default message limit.
    return await websockets.connect(url, max_size=None, ping_interval=None)


def _describe(remote_object):
    if "value" in remote_object:
        value = remote_object["value"]
        return value if isinstance(value, str) else json.dumps(value)
    return remote_object.get("description") or remote_object.get("type", "")


def _wait(condition, timeout, what):
    deadline = time.monotonic() + timeout
    delay = 0.01
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise CdpError(f"timed out after {timeout} s waiting for {what}")
        time.sleep(delay)
        delay = min(delay * 2, 0.2)
