"""Checks, waits and the case runner of the Python test suites (tests/e2e,
tests/wayland, tests/web): a case is a function that raises Failure, with a
sentence saying what did not happen, when a check fails or a wait runs out.
"""
import contextlib
import fcntl
import os
import shutil
import subprocess
import sys
import tempfile
import time
import traceback


class Failure(Exception):
    pass


class Skip(Exception):
    """A case, or the rest of it, that cannot be done here: the reason."""


def check(condition, message):
    if not condition:
        raise Failure(message)


def wait_for(condition, timeout, message, interval=0.02):
    """condition()'s first true value, asked every interval seconds; Failure
    once timeout seconds have gone by without one."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(interval)
    raise Failure(f"timed out after {timeout} s: {message}")


def run_cases(cases, only, *case_args, after_case=None):
    """Runs each (title, case) whose name holds `only` with case_args, a line
    each, whatever the cases before it did; after_case(failed), when given,
    follows each case. Returns the exit status."""
    passed = failed = skipped = 0
    for title, case in cases:
        if only and only not in case.__name__:
            continue
        started = time.monotonic()
        try:
            case(*case_args)
            passed += 1
            verdict = "ok"
        except Skip as e:
            skipped += 1
            verdict = f"skipped: {e}"
        except Exception as e:  # noqa: BLE001 - every failure is reported the same way
            failed += 1
            verdict = f"FAILED: {e}"
            if not isinstance(e, Failure):
                traceback.print_exc()
        print(f"{time.monotonic() - started:6.2f} s  {title}: {verdict}", flush=True)
        if after_case:
            after_case(verdict.startswith("FAILED"))
    print(f"{passed} passed, {failed} failed" + (f", {skipped} skipped" if skipped else ""))
    return 1 if failed else 0


LOCK_NAME = "purumokka"  # the game's single-copy lock: LOCK_NAME.lock


def shared_lock_folder():
    """Where a copy of the game with no private runtime folder keeps its
    single-copy lock."""
    return f"/tmp/{LOCK_NAME}-{os.geteuid()}"


def lock_is_held(path):
    try:
        fd = os.open(path, os.O_RDONLY | os.O_CLOEXEC)
    except FileNotFoundError:
        return False
    try:
        fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
        return False
    except BlockingIOError:
        return True
    finally:
        os.close(fd)


@contextlib.contextmanager
def a_copy_elsewhere(game, data):
    """Runs what it holds while another copy of the game runs as this user,
    with no runtime folder of its own (so holding the lock in the shared
    /tmp folder), the way a developer plays beside the tests: every copy the
    suite starts has a runtime folder of its own and never meets it.

    As root the suite first goes into a mount namespace of its own, where that
    /tmp folder is a fresh one: the other suites and games on the machine,
    also root, never see the copy's lock."""
    if os.getuid() == 0 and os.environ.get("PURUMOKKA_COPY_ELSEWHERE") != "1":
        sys.stdout.flush()
        os.execvpe("unshare", ["unshare", "--mount", "--propagation", "private", "--",
                               sys.executable] + sys.argv,
                   dict(os.environ, PURUMOKKA_COPY_ELSEWHERE="1"))
    folder = tempfile.mkdtemp(prefix="purumokka-elsewhere-")
    copy = None
    try:
        if os.getuid() == 0:
            shared = shared_lock_folder()
            os.makedirs(shared, mode=0o700, exist_ok=True)
            private = os.path.join(folder, "lock")
            os.mkdir(private, 0o700)
            subprocess.run(["mount", "--bind", private, shared], check=True)
        shutil.copytree(data, os.path.join(folder, "DATA"))
        os.mkdir(os.path.join(folder, "SYSTEM"))
        env = {k: v for k, v in os.environ.items()
               if k not in ("XDG_RUNTIME_DIR", "DISPLAY", "WAYLAND_DISPLAY")}
        env["SDL_VIDEODRIVER"] = "dummy"
        copy = subprocess.Popen([game], cwd=folder, env=env, stdout=subprocess.DEVNULL,
                                stderr=subprocess.PIPE)
        lock = os.path.join(shared_lock_folder(), LOCK_NAME + ".lock")

        def holds():
            if lock_is_held(lock):
                return True
            if copy.poll() is not None:
                raise Failure(f"the copy elsewhere ended with {copy.returncode}: "
                              f"{copy.stderr.read().decode(errors='replace')!r}")
            return False
        wait_for(holds, 60, f"a copy of the game elsewhere to hold {lock}", interval=0.05)
        print(f"(a copy of the game runs elsewhere as this user, holding {lock})", flush=True)
        yield
    finally:
        if copy and copy.poll() is None:
            copy.kill()
            copy.wait()
        if os.getuid() == 0:
            subprocess.run(["umount", shared_lock_folder()], stderr=subprocess.DEVNULL)
        shutil.rmtree(folder, ignore_errors=True)
