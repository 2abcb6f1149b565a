"""Runs on many threads at once give the rows of one thread; Ctrl-C stops a run as Return does."""

import os
import signal
import subprocess
import sys
import time
from concurrent.futures import ThreadPoolExecutor

import numpy as np

import dorv
from conftest import HB_PARAM, SOURCE_DIR


def test_runs_on_fifteen_threads_give_the_results_of_one_thread():
    base = dorv.Case.from_param_file(HB_PARAM)
    base.end_time = 1.0
    cases = [base.copy(tau_y=tau) for tau in np.linspace(50, 400, 30)]
    cases += [base.copy(tau_y=120.0, scheme="implicit", nodes=n) for n in (21, 31, 41)]
    alone = [dorv.run(c) for c in cases]
    with ThreadPoolExecutor(max_workers=15) as pool:
        together = list(pool.map(dorv.run, cases))
    for a, b in zip(alone, together):
        for array in ("front", "profile_times", "x", "depth", "velocity"):
            assert np.array_equal(getattr(a, array), getattr(b, array)), array
        for attr in dorv._result.END + dorv._result.MEASURES:
            assert getattr(a, attr) == getattr(b, attr), attr


CHILD = r"""
import sys, time
import dorv
case = dorv.Case.from_param_file(sys.argv[1])
case.end_time = 600.0
try:
    dorv.run(case, out_dir=sys.argv[2], tidy=True)
except KeyboardInterrupt:
    print("interrupted", time.monotonic(), flush=True)
    sys.exit(0)
print("ran to its end", flush=True)
"""


def test_ctrl_c_stops_a_run_with_its_sheets_complete_and_raises_in_the_caller(tmp_path):
    out = tmp_path / "out"
    out.mkdir()
    child = subprocess.Popen([sys.executable, "-c", CHILD, HB_PARAM, str(out)],
                             cwd=SOURCE_DIR, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             text=True, env=os.environ.copy())
    try:
        # The sheets take their names once time zero is written: the run is stepping.
        deadline = time.monotonic() + 60
        while not (out / "frntfile.csv").exists() and time.monotonic() < deadline:
            time.sleep(0.02)
        assert (out / "frntfile.csv").exists(), child.stderr.read() if child.poll() else ""
        time.sleep(0.3)
        sent = time.monotonic()
        child.send_signal(signal.SIGINT)
        stdout, stderr = child.communicate(timeout=60)
    finally:
        if child.poll() is None:
            child.kill()
    assert child.returncode == 0, stderr
    word, when = stdout.split()
    assert word == "interrupted"
    print(f"KeyboardInterrupt raised {float(when) - sent:.3f} s after SIGINT")

    # What Return leaves: both sheets whole and closed, the tidy tables in place, a stopped run.
    res = dorv.read_run(out)
    assert res.source == "tidy" and res.outcome == "stopped" and res.stopped
    assert res.stop_reason == "stopped" and 0 < res.stop_time_min < 600
    sheets = dorv.read_run(out, source="sheets")
    assert len(sheets.front) == len(res.front) and len(sheets.profile_times) == len(res.profile_times)
    assert sheets.front[-1, 0] == round(res.stop_time_min, 4)
    assert sorted(p.name for p in out.iterdir()) == sorted(
        ["outfile.csv", "frntfile.csv", "profiles.csv", "front.csv", "cells.csv", "run.json"])


SWEEP_CHILD = r"""
import sys, time
import dorv
case = dorv.Case.from_param_file(sys.argv[1])
print("ready", flush=True)
try:
    dorv.sweep(case, vary={"tau_y": "50:500:200"}, jobs=2)
except KeyboardInterrupt:
    print("interrupted", flush=True)
    sys.exit(0)
print("ran to its end", flush=True)
"""


def test_ctrl_c_stops_a_sweep_and_raises_in_the_caller():
    child = subprocess.Popen([sys.executable, "-c", SWEEP_CHILD, HB_PARAM], cwd=SOURCE_DIR,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        assert child.stdout.readline().strip() == "ready"
        time.sleep(1.0)  # the first cases are running: 200 take minutes on two threads
        child.send_signal(signal.SIGINT)
        stdout, stderr = child.communicate(timeout=60)
    finally:
        if child.poll() is None:
            child.kill()
    assert child.returncode == 0 and stdout.strip() == "interrupted", stderr


FORK_CHILD = r"""
import os, signal, sys, threading, time
import dorv
case = dorv.Case.from_param_file(sys.argv[1])
dorv.run(case.copy(end_time=0.01))  # a run on the main thread before the fork


def worker():
    pid = os.fork()
    if pid == 0:  # the forked child's only thread, its main one, runs the case
        try:
            dorv.run(case.copy(end_time=600.0, nodes=201, delta_t=None))  # 12 s of stepping
        except KeyboardInterrupt:
            os._exit(3)
        os._exit(4)
    time.sleep(1.0)
    sent = time.monotonic()
    os.kill(pid, signal.SIGINT)
    while time.monotonic() < sent + 30:
        done, status = os.waitpid(pid, os.WNOHANG)
        if done:
            print(os.waitstatus_to_exitcode(status), time.monotonic() - sent, flush=True)
            return
        time.sleep(0.01)
    os.kill(pid, signal.SIGKILL)
    os.waitpid(pid, 0)
    print("not served", flush=True)


thread = threading.Thread(target=worker)
thread.start()
thread.join()
"""


def test_ctrl_c_stops_a_run_in_a_child_forked_from_a_worker_thread():
    p = subprocess.run([sys.executable, "-c", FORK_CHILD, HB_PARAM], cwd=SOURCE_DIR,
                       capture_output=True, text=True, timeout=120)
    assert p.returncode == 0, p.stderr
    status, after = p.stdout.split()
    assert status == "3", p.stdout  # KeyboardInterrupt raised in the child's run
    print(f"KeyboardInterrupt raised {float(after):.3f} s after SIGINT")
    assert float(after) < 3


LIMITED_CHILD = r"""
import resource, sys
import pandas
import dorv
with open("/proc/self/status") as f:
    size = next(int(l.split()[1]) for l in f if l.startswith("VmSize:")) * 1024
# Room for the interpreter and a few threads' stacks, not for a thousand.
resource.setrlimit(resource.RLIMIT_AS, (size + (800 << 20), size + (800 << 20)))
case = dorv.Case.from_param_file(sys.argv[1])
case.end_time = 0.02
df = dorv.sweep(case, vary={"tau_y": "50:500:300"}, jobs=1000)
print(len(df), (df["outcome"] == "complete").sum(), flush=True)
"""


def test_a_sweep_on_more_threads_than_the_system_starts_runs_on_those_it_did():
    p = subprocess.run([sys.executable, "-c", LIMITED_CHILD, HB_PARAM], cwd=SOURCE_DIR,
                       capture_output=True, text=True, timeout=300)
    assert p.returncode == 0, p.stderr[-2000:]
    assert p.stdout.split() == ["300", "300"]
