#!/usr/bin/env python3
"""Whole-process figures of Tideloom. Run through bench/run.sh, which builds them in Release
and gives them a private session bus with a keyring and an X server:

    bench/run.sh [startup|idle|views|all]...      (runs: measure.py BUILD_DIR [...])

startup  start to first frame, to the first frame that shows the Triage cards, and peak resident
         memory of the application, each beside an empty Qt Quick window built with the same Qt
         and drawn by the same renderer in the same run: Qt Quick's software renderer, and OpenGL
         (QSG_RHI_BACKEND=opengl; llvmpipe under Xvfb). Medians of 9 starts each, taken in
         turn. The headline at the end gives the same-renderer ratios with their goals, and how
         much more memory the largest store takes than 10 000 mentions.
idle     CPU time used by the running application over 60 s between polls (goal: under 0.1%
         of one core), with the main thread's wake-ups.
views    Triage and the Map on each renderer: first frame with cards, jump to the end, a
         page-by-page scroll (through everything up to 10 000 mentions, the first
         VIEWS_PAGE_LIMIT pages beyond), and how many cards exist at once.

Every start runs in a scratch home whose database (made by the real migrations) holds the
waiting mentions and a user name: 1 000, 10 000 and 100 000 of them in turn, or the sizes
TIDELOOM_BENCH_MENTIONS lists (comma-separated, e.g. "10000" or "10000,100000").
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

RUNS = 9
SETTLE_MS = 1000
SIZES = [int(n) for n in os.environ.get("TIDELOOM_BENCH_MENTIONS", "1000,10000,100000").split(",")
         if n.strip()]
IDLE_SECONDS = 60
IDLE_WARMUP_SECONDS = 15
# Beyond this many mentions the page-by-page scroll stops after this many pages.
VIEWS_FULL_UP_TO = 10000
VIEWS_PAGE_LIMIT = 1000

# Each renderer as the environment names it, for the application and the empty window alike.
RENDERERS = [("software", {"QT_QUICK_BACKEND": "software"}),
             ("opengl", {"QSG_RHI_BACKEND": "opengl"})]

# The goals: same-renderer ratios against the empty window, the memory one more stored
# mentions may add, the scroll's frame times (through 10 000 mentions), the idle share.
GOAL_RATIO = 1.5
GOAL_GROWTH_MB = 10.0
GOAL_SCROLL_P95_MS = 16.7
GOAL_SCROLL_MAX_MS = 33.0

# Filled by startup(): (mentions, renderer) -> figures, for the headline.
HEADLINE = {}


def scratch_env(root):
    env = dict(os.environ)
    for name in ("home", "data", "config", "cache"):
        os.makedirs(os.path.join(root, name), exist_ok=True)
    env.update(HOME=os.path.join(root, "home"), XDG_DATA_HOME=os.path.join(root, "data"),
               XDG_CONFIG_HOME=os.path.join(root, "config"),
               XDG_CACHE_HOME=os.path.join(root, "cache"))
    return env


def one_start(cmd, env):
    """Answers (first frame ms, peak resident MB, other reported times, other reported words) of
    one start. Times run from just before the process is started (the monotonic clock the
    programs report on)."""
    started = time.monotonic() * 1000.0
    proc = subprocess.Popen(cmd, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                            text=True)
    reported, words = {}, {}
    for line in proc.stdout:
        parts = line.split()
        if len(parts) == 2 and parts[0].endswith("-at"):
            reported[parts[0][:-3]] = float(parts[1]) - started
        elif len(parts) == 2:
            words[parts[0]] = parts[1]
    _, status, usage = os.wait4(proc.pid, 0)
    if "first-frame" not in reported:
        raise RuntimeError(f"{cmd[0]} reported no first frame (status {status})")
    return reported["first-frame"], usage.ru_maxrss / 1024.0, reported, words


def startup(build, env, mentions):
    empty = os.path.join(build, "bench", "startup", "tideloom_bench_empty_window")
    app = os.path.join(build, "bench", "startup", "tideloom_bench_first_frame")
    for renderer, extra in RENDERERS:
        renderer_env = dict(env, **extra)
        programs = {
            "empty": ([empty, str(SETTLE_MS)], renderer_env),
            "app": ([app, str(SETTLE_MS)], renderer_env),
        }
        runs = {name: [] for name in programs}
        for _ in range(RUNS):
            for name, (cmd, cmd_env) in programs.items():
                runs[name].append(one_start(cmd, cmd_env))
        medians = {}
        for name in programs:
            frames = [r[0] for r in runs[name]]
            memory = [r[1] for r in runs[name]]
            medians[name] = (statistics.median(frames), statistics.median(memory))
            drawn = sorted({r[3].get("renderer", "?") for r in runs[name]})
            print(f"{mentions:6} {renderer:8} {name:5} first frame median {medians[name][0]:7.1f} "
                  f"ms (min {min(frames):.0f}, max {max(frames):.0f})   peak resident median "
                  f"{medians[name][1]:6.1f} MB (min {min(memory):.1f}, max {max(memory):.1f})   "
                  f"drawn by {'/'.join(drawn)}")
        phases = [("main-entered", "main() entered (program and libraries loaded)"),
                  ("application-made", "QApplication made"), ("host-built", "host built"),
                  ("window-shown", "QML loaded, window shown, tray made"),
                  ("first-frame", "first frame"),
                  ("data-frame", "first frame showing the Triage cards")]
        phase_medians = {}
        for name in programs:
            for key, label in phases:
                times = [r[2][key] for r in runs[name] if key in r[2]]
                if times:
                    phase_medians[(name, key)] = statistics.median(times)
                    print(f"{mentions:6} {renderer:8} {name:5} {label}: median "
                          f"{phase_medians[(name, key)]:7.1f} ms after the start")
        ef, em = medians["empty"]
        af, am = medians["app"]
        cards = phase_medians.get(("app", "data-frame"))
        HEADLINE[(mentions, renderer)] = {
            "first": af / ef, "cards": cards / ef if cards else None, "memory": am / em,
            "memory_mb": am, "empty_mb": em, "empty_ms": ef, "cards_ms": cards,
        }


def headline():
    """The same-renderer ratios of every size measured, with the goals beside them."""
    if not HEADLINE:
        return
    print(f"\nheadline: Tideloom against the empty Qt Quick window on the same renderer, same "
          f"run, medians of {RUNS}")
    print(f"{'mentions':>8} {'renderer':8} {'first frame':>11} {'frame with cards':>16} "
          f"{'peak resident':>13}   (goals: cards frame and peak resident at most "
          f"{GOAL_RATIO}x)")
    for (mentions, renderer), h in sorted(HEADLINE.items()):
        cards = f"{h['cards']:.2f}x" if h["cards"] else "none"
        verdict = ("met" if h["cards"] and h["cards"] <= GOAL_RATIO and h["memory"] <= GOAL_RATIO
                   else "NOT met")
        print(f"{mentions:8} {renderer:8} {h['first']:10.2f}x {cards:>16} {h['memory']:12.2f}x"
              f"   ({h['cards_ms'] or 0:.0f} ms vs {h['empty_ms']:.0f} ms, {h['memory_mb']:.1f} MB "
              f"vs {h['empty_mb']:.1f} MB: {verdict})")
    for renderer, _ in RENDERERS:
        base = HEADLINE.get((10000, renderer))
        for (mentions, r), h in sorted(HEADLINE.items()):
            if r != renderer or mentions <= 10000 or not base:
                continue
            growth = h["memory_mb"] - base["memory_mb"]
            print(f"peak resident with {mentions} mentions against 10000, {renderer}: "
                  f"{growth:+.1f} MB (goal: at most +{GOAL_GROWTH_MB:.0f} MB: "
                  f"{'met' if growth <= GOAL_GROWTH_MB else 'NOT met'})")


def idle(build, env):
    """Share of one core the running application uses between polls, and its wake-ups."""
    app = os.path.join(build, "tideloom")
    proc = subprocess.Popen([app], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        # Start-up, the first sync and the first frames are not idle time.
        time.sleep(IDLE_WARMUP_SECONDS)

        def sample():
            with open(f"/proc/{proc.pid}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            ticks = int(fields[11]) + int(fields[12])  # utime + stime of every thread
            # Wake-ups of the main thread (the event loop): its context switches.
            switches = 0
            with open(f"/proc/{proc.pid}/status") as f:
                for line in f:
                    if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                        switches += int(line.split()[1])
            return ticks / os.sysconf("SC_CLK_TCK"), switches

        (cpu0, sw0), t0 = sample(), time.monotonic()
        time.sleep(IDLE_SECONDS)
        (cpu1, sw1), t1 = sample(), time.monotonic()
        share = 100.0 * (cpu1 - cpu0) / (t1 - t0)
        print(f"idle   CPU over {t1 - t0:.0f} s between polls: {share:.3f}% of one core "
              f"({cpu1 - cpu0:.2f} s of CPU; the main thread woke {sw1 - sw0} times, "
              f"{(sw1 - sw0) / (t1 - t0):.2f}/s)   (goal: under 0.1%)")
    finally:
        proc.terminate()
        proc.wait()


def views(build, env, mentions):
    bench = os.path.join(build, "bench", "views", "tideloom_bench_views")
    pages = 0 if mentions <= VIEWS_FULL_UP_TO else VIEWS_PAGE_LIMIT
    for renderer, extra in RENDERERS:
        print(f"views  {mentions} mentions, {renderer} renderer"
              + ("" if pages == 0 else f", scroll limited to the first {pages} pages") +
              f" (goal through 10 000: per page p95 at most {GOAL_SCROLL_P95_MS} ms, max at "
              f"most {GOAL_SCROLL_MAX_MS:.0f} ms)")
        started = time.monotonic() * 1000.0
        result = subprocess.run([bench, str(pages), f"{started:.1f}"], env=dict(env, **extra),
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        sys.stdout.write(result.stdout)
        if result.returncode != 0:
            print(f"views  the harness ended with status {result.returncode}")
        sys.stdout.flush()


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        sys.exit(2)
    build = sys.argv[1]
    wanted = sys.argv[2:] or ["all"]
    if "all" in wanted:
        wanted = ["startup", "idle", "views"]
    seed = os.path.join(build, "bench", "startup", "tideloom_bench_seed")
    print(f"measured {time.strftime('%Y-%m-%d %H:%M UTC', time.gmtime())} on {os.cpu_count()} "
          f"cores; load average at the start {os.getloadavg()[0]:.2f}")
    for mentions in SIZES:
        root = tempfile.mkdtemp(prefix="tideloom-bench-")
        try:
            env = scratch_env(root)
            subprocess.run([seed, str(mentions)], env=env, check=True, stdout=subprocess.DEVNULL)
            for name in wanted:
                if name == "idle":
                    # One figure: it does not grow with the list.
                    if mentions == (10000 if 10000 in SIZES else SIZES[0]):
                        print(f"idle   with {mentions} mentions")
                        idle(build, env)
                else:
                    {"startup": startup, "views": views}[name](build, env, mentions)
                sys.stdout.flush()
        finally:
            shutil.rmtree(root, ignore_errors=True)
    headline()
    print(f"load average at the end {os.getloadavg()[0]:.2f}")


if __name__ == "__main__":
    main()
