#!/usr/bin/env python3
"""The present's frame costs on Wayland against X11, side by side: the
benchmark's floor (clear and present) and play frame at scale 1, 1.5 and 2,
in turns, under the headless sway of the Wayland tests (its output's scale
set for each run) and in Xvfb (GDK_SCALE, as bench/run does). Each turn
runs the same program (purumokka_bench --frames-only) in a fresh process;
the figures are the medians of the turns' medians. bench/run --wayland
builds it and runs this.
"""
import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "wayland"))
from sway import Sway  # noqa: E402

# A 3840 x 2160 screen, as bench/run's: the scaled windows fit on it.
XVFB = ["xvfb-run", "-a", "-s", "-screen 0 3840x2160x24 -noreset"]
# (scale, the benchmarks that draw at it, the scenes they give, pixels)
SCALES = [
    ("1", "^Floor/|^PlayFrameLevel5/", ["floor", "play frame, level 5"], "800x600"),
    ("1.5", "^PlayFrameScale150/", ["play frame, level 5, scale 1.5"], "1200x900"),
    ("2", "^FloorScale2/|^PlayFrameScale2/", ["floor, scale 2", "play frame, level 5, scale 2"],
     "1600x1200"),
]


def run(prefix, bench, env, only, out):
    """The benchmarks matching `only`, their summary."""
    done = subprocess.run(prefix + [bench, "--frames-only", f"--benchmark_filter={only}",
                                    f"--json={out}"],
                          env=env, capture_output=True, text=True, cwd=os.path.dirname(bench))
    if done.returncode != 0:
        sys.exit(f"{bench} ended with {done.returncode}: {done.stderr[-2000:]}")
    with open(out) as f:
        return json.load(f)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--bench", required=True, help="purumokka_bench")
    parser.add_argument("--turns", type=int, default=3)
    parser.add_argument("--json", help="also write the table here")
    args = parser.parse_args()
    bench = os.path.abspath(args.bench)
    results = {}  # (system, scene) -> [median ms of each turn]
    drivers = {}
    with tempfile.TemporaryDirectory() as scratch:
        out = os.path.join(scratch, "bench.json")
        x11_env = dict(os.environ, XDG_RUNTIME_DIR=scratch)
        x11_env.pop("WAYLAND_DISPLAY", None)
        x11_env.pop("SDL_VIDEODRIVER", None)
        for turn in range(args.turns):
            for scale, only, scenes, pixels in SCALES:
                x11 = run(XVFB, bench, x11_env, only, out)
                sway = Sway()
                try:
                    sway.msg("output", "HEADLESS-1", "mode", "3840x2160", "scale", scale)
                    wayland = run([], bench, sway.env, only, out)
                finally:
                    sway.close()
                for system, summary in (("x11", x11), ("wayland", wayland)):
                    drivers[system] = f"{summary['video_driver']}, {summary['renderer']}"
                    for scene in scenes:
                        got = summary["scene_pixels"].get(scene)
                        if got != pixels or scene not in summary["scene_median_ms"]:
                            sys.exit(f"{system}, {scene}: drawn at {got}, not {pixels}")
                        results.setdefault((system, scene), []).append(
                            summary["scene_median_ms"][scene])
            print(f"turn {turn + 1} of {args.turns} done", file=sys.stderr, flush=True)
    print(f"\nMedian frame cost, clear to present, ms (median of {args.turns} turns)")
    print(f"  X11: {drivers['x11']}; Wayland: {drivers['wayland']}")
    print(f"  {'scene':34} {'pixels':>9} {'X11':>7} {'Wayland':>8} {'Wayland / X11':>14}")
    table = []
    for _, _, scenes, pixels in SCALES:
        for scene in scenes:
            x = statistics.median(results[("x11", scene)])
            w = statistics.median(results[("wayland", scene)])
            table.append({"scene": scene, "pixels": pixels, "x11_ms": x, "wayland_ms": w})
            print(f"  {scene:34} {pixels:>9} {x:7.3f} {w:8.3f} {w / x:14.2f}")
    if args.json:
        with open(args.json, "w") as f:
            json.dump({"drivers": drivers, "turns": args.turns, "scenes": table}, f, indent=2)
    return 0


if __name__ == "__main__":
    sys.exit(main())
