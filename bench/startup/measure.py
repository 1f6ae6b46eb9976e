#!/usr/bin/env python3
"""Start-up, memory and idle-CPU figures of Tideloom beside an empty Qt Quick window.

Run from the repository root after building with -DTIDELOOM_BUILD_BENCH=ON, e.g.
    xvfb-run -a -s '-screen 0 1280x800x24' python3 bench/startup/measure.py build
Each start runs in a scratch home whose database holds 10 000 waiting mentions.
"""
import os
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

RUNS = 9
SETTLE_MS = 1500
MENTIONS = 10000


def scratch_env(root):
    env = dict(os.environ)
    for name in ("home", "data", "config", "cache", "runtime"):
        os.makedirs(os.path.join(root, name), exist_ok=True)
    os.chmod(os.path.join(root, "runtime"), 0o700)
    env.update(HOME=os.path.join(root, "home"), XDG_DATA_HOME=os.path.join(root, "data"),
               XDG_CONFIG_HOME=os.path.join(root, "config"), XDG_CACHE_HOME=os.path.join(root, "cache"),
               XDG_RUNTIME_DIR=os.path.join(root, "runtime"))
    return env


def one_start(cmd, env):
    """Answers (first frame ms, peak resident MB) of one start."""
    proc = subprocess.Popen(cmd, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    first = None
    for line in proc.stdout:
        if line.startswith("first-frame "):
            first = int(line.split()[1])
    _, status, usage = os.wait4(proc.pid, 0)
    if first is None:
        raise RuntimeError(f"{cmd[0]} reported no first frame (status {status})")
    return first, usage.ru_maxrss / 1024.0


def idle_cpu(app, env, seconds=60):
    """Share of one core used by the running application between polls."""
    proc = subprocess.Popen([app], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        time.sleep(10)  # start-up, first sync and first draw are not idle time
        def cpu():
            with open(f"/proc/{proc.pid}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
        begin, t0 = cpu(), time.monotonic()
        time.sleep(seconds)
        end, t1 = cpu(), time.monotonic()
        return 100.0 * (end - begin) / (t1 - t0)
    finally:
        proc.terminate()
        proc.wait()


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    bench = os.path.join(build, "bench")
    empty = os.path.join(bench, "tideloom_bench_empty_window")
    app = os.path.join(bench, "tideloom_bench_first_frame")
    seed = os.path.join(bench, "tideloom_bench_seed")
    root = tempfile.mkdtemp(prefix="tideloom-bench-")
    try:
        env = scratch_env(root)
        config_dir = os.path.join(env["XDG_DATA_HOME"], "app.tideloom.desktop")
        subprocess.run([seed, config_dir, str(MENTIONS)], env=env, check=True, stdout=subprocess.DEVNULL)
        figures = {"empty": [], "app": []}
        for _ in range(RUNS):
            figures["empty"].append(one_start([empty, str(SETTLE_MS)], env))
            figures["app"].append(one_start([app, str(SETTLE_MS)], env))
        for name in ("empty", "app"):
            frames = statistics.median(f for f, _ in figures[name])
            memory = statistics.median(m for _, m in figures[name])
            figures[name] = (frames, memory)
            print(f"{name:6} first frame median {frames:7.1f} ms   peak resident median {memory:7.1f} MB")
        (ef, em), (af, am) = figures["empty"], figures["app"]
        print(f"ratio  first frame {af / ef:5.2f}x   peak resident {am / em:5.2f}x   (goal: at most 1.3x)")
        real_app = os.path.join(build, "tideloom")
        share = idle_cpu(real_app, env)
        print(f"idle   CPU over 60 s between polls: {share:.3f}% of one core (goal: under 0.1%)")
    finally:
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
