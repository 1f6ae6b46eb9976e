#!/usr/bin/env python3
"""Whole-process figures of Tideloom. Run through bench/run.sh, which builds them in Release
and gives them a private session bus with a keyring and an X server:

    bench/run.sh [startup|idle|views|all]...      (runs: measure.py BUILD_DIR [...])

startup  start to first frame and peak resident memory of the application with 10 000 stored
         mentions, beside an empty Qt Quick window built with the same Qt, drawn by Qt Quick's
         default renderer and by its software renderer: medians of 9 starts each, taken in
         turn, the renderer each used, and the ratios (goal: at most 1.3x on both).
idle     CPU time used by the running application over 60 s between polls (goal: under 0.1%
         of one core), with the main thread's wake-ups.
views    Triage and the Map with 10 000 waiting mentions: first frame with cards, jump to the
         end, a page-by-page scroll through everything, and how many cards exist at once.

Every start runs in a scratch home whose database (made by the real migrations) holds the
10 000 waiting mentions and a user name. TIDELOOM_BENCH_MENTIONS=N stores N (at least 1)
instead. The application draws with Qt Quick's software renderer where no graphics hardware is
reachable (as under Xvfb here); QSG_RHI_BACKEND=opengl makes it and the empty window draw
through OpenGL (llvmpipe under Xvfb) instead.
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
MENTIONS = int(os.environ.get("TIDELOOM_BENCH_MENTIONS", "10000"))
IDLE_SECONDS = 60
IDLE_WARMUP_SECONDS = 15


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


def startup(build, env):
    empty = os.path.join(build, "bench", "startup", "tideloom_bench_empty_window")
    app = os.path.join(build, "bench", "startup", "tideloom_bench_first_frame")
    # The empty window as Qt Quick draws it by default here, and drawn by Qt Quick's software
    # renderer: the application picks the software renderer itself where no graphics hardware
    # is reachable, so both baselines are shown.
    software_env = dict(env, QT_QUICK_BACKEND="software")
    programs = {
        "empty": ([empty, str(SETTLE_MS)], env),
        "empty-sw": ([empty, str(SETTLE_MS)], software_env),
        "app": ([app, str(SETTLE_MS)], env),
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
        renderers = sorted({r[3].get("renderer", "?") for r in runs[name]})
        print(f"{name:8} first frame median {medians[name][0]:7.1f} ms "
              f"(min {min(frames):.0f}, max {max(frames):.0f})   "
              f"peak resident median {medians[name][1]:6.1f} MB "
              f"(min {min(memory):.1f}, max {max(memory):.1f})   "
              f"renderer {'/'.join(renderers)}")
    phases = [("main-entered", "main() entered (program and libraries loaded)"),
              ("application-made", "QApplication made"), ("host-built", "host built"),
              ("window-shown", "QML loaded, window shown, tray made"),
              ("first-frame", "first frame"),
              ("data-frame", f"first frame showing the {MENTIONS} mentions")]
    for name in programs:
        for key, label in phases:
            times = [r[2][key] for r in runs[name] if key in r[2]]
            if times:
                print(f"{name:8} {label}: median {statistics.median(times):7.1f} ms after the start")
    af, am = medians["app"]
    for name, label in (("empty", "the default renderer"), ("empty-sw", "the software renderer")):
        ef, em = medians[name]
        print(f"ratio    against the empty window on {label}: first frame {af / ef:5.2f}x   "
              f"peak resident {am / em:5.2f}x   (goal: at most 1.3x on both)")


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


def views(build, env):
    bench = os.path.join(build, "bench", "views", "tideloom_bench_views")
    started = time.monotonic() * 1000.0
    result = subprocess.run([bench, "0", f"{started:.1f}"], env=env, stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, text=True)
    sys.stdout.write(result.stdout)
    if result.returncode != 0:
        print(f"views  the harness ended with status {result.returncode}")


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        sys.exit(2)
    build = sys.argv[1]
    wanted = sys.argv[2:] or ["all"]
    if "all" in wanted:
        wanted = ["startup", "idle", "views"]
    seed = os.path.join(build, "bench", "startup", "tideloom_bench_seed")
    root = tempfile.mkdtemp(prefix="tideloom-bench-")
    try:
        env = scratch_env(root)
        subprocess.run([seed, str(MENTIONS)], env=env, check=True, stdout=subprocess.DEVNULL)
        for name in wanted:
            {"startup": startup, "idle": idle, "views": views}[name](build, env)
            sys.stdout.flush()
    finally:
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
