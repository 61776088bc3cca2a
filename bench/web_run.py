#!/usr/bin/env python3
"""Runs bench.html (bench/web_bench.cpp) in headless Chromium and prints its
figures as a table, beside bench/run's native ones when given."""
import argparse
import json
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "web"))
from cdp import Browser  # noqa: E402
from serve import Server  # noqa: E402

ISOLATED = {"Cross-Origin-Opener-Policy": "same-origin",
            "Cross-Origin-Embedder-Policy": "require-corp"}
SCENES = ["floor", "sprite floor", "title frame", "play frame, level 5", "worst result frame",
          "fading result frame", "hit frame with save", "hit frame without save"]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--page", required=True)
    parser.add_argument("--native", help="bench/run --json's file, for the comparison")
    parser.add_argument("--profile", default="build/web-bench/profile")
    parser.add_argument("--renderers", default="software,opengles2",
                        help="the page's renderers to measure, by SDL's names")
    args = parser.parse_args()
    native = {}
    if args.native:
        with open(args.native) as f:
            native = json.load(f)["scene_median_ms"]
    # Both of the page's renderers: the software one it takes without a GPU,
    # and SDL's WebGL one it takes on a GPU (here on whatever WebGL runs on).
    for renderer in args.renderers.split(","):
        # Cross-origin isolated, so that the page's clock counts in 5 us, not
        # in the 100 us it is coarsened to otherwise.
        with Server(args.page, headers=ISOLATED) as server, Browser(args.profile) as browser:
            # 800 wide: the page shows the field at its own size, as bench/run's
            # window does, so the scenes compare; the lines of text fit below.
            tab = browser.open(server.url + "bench.html?renderer=" + renderer, 800, 900)
            tab.wait_for("Module.running", 120)
            shown = tab.evaluate("[canvas.width, canvas.height]")
            if shown != [800, 600]:
                print(f"the field is shown at {shown[0]} x {shown[1]}, not 800 x 600: "
                      "the scenes include its scaling", file=sys.stderr)
            if not tab.evaluate("self.crossOriginIsolated"):
                print("the page is not cross-origin isolated: its clock counts in 0.1 ms",
                      file=sys.stderr)
            tab.focus("#canvas")
            line = tab.wait_console(r"^log: bench: \{", timeout=600)
            print("\n".join(tab.console), file=sys.stderr)
            webgl = tab.evaluate("(() => { const gl = document.createElement('canvas').getContext('webgl');"
                                 " const i = gl && gl.getExtension('WEBGL_debug_renderer_info');"
                                 " return i ? gl.getParameter(i.UNMASKED_RENDERER_WEBGL) : 'no WebGL'; })()")
        figures = json.loads(line[len("log: bench: "):])
        medians = figures["scene_median_ms"]
        print(f"\n### renderer {renderer}" + (f" (WebGL on {webgl})" if renderer == "opengles2" else ""))
        print("| scene | page ms | native ms | page / native |")
        print("|---|---:|---:|---:|")
        worst = 0
        for name in SCENES:
            page, there = medians.get(name), native.get(name)
            ratio = page / there if page is not None and there else None
            worst = max(worst, ratio or 0)
            print(f"| {name} | {page:.2f} | {there:.2f} | {ratio:.2f} |" if ratio is not None
                  else f"| {name} | {page:.2f} | | |")
        pacing, hits = figures["pacing"], figures["hits"]
        print(f"\nsteps: {pacing['steps']} in {pacing['seconds']:.3f} s of the page's clock: "
              f"{pacing['steps_per_second']:.3f} a second (median frame interval {pacing['median_interval_ms']:.2f} ms)")
        print(f"around {hits['hits']} saves: worst interval {hits['worst_interval_ms']:.2f} ms, "
              f"{hits['intervals_above_20_ms']} above 20 ms")
        if native:
            print(f"worst page / native: {worst:.2f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
