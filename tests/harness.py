"""Checks, waits and the case runner of the Python test suites (tests/e2e,
tests/wayland, tests/web): a case is a function that raises Failure, with a
sentence saying what did not happen, when a check fails or a wait runs out.
"""
import time
import traceback


class Failure(Exception):
    pass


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
    passed = failed = 0
    for title, case in cases:
        if only and only not in case.__name__:
            continue
        started = time.monotonic()
        try:
            case(*case_args)
            passed += 1
            verdict = "ok"
        except Exception as e:  # noqa: BLE001 - every failure is reported the same way
            failed += 1
            verdict = f"FAILED: {e}"
            if not isinstance(e, Failure):
                traceback.print_exc()
        print(f"{time.monotonic() - started:6.2f} s  {title}: {verdict}", flush=True)
        if after_case:
            after_case(verdict != "ok")
    print(f"{passed} passed, {failed} failed")
    return 1 if failed else 0
