#!/usr/bin/env python3
"""Soak run: norve-dev under Xvfb on a busy loopback page for a set time.

The page (soak.html) keeps calls in flight, churns event listeners, emits
events to itself, makes and closes images and menus, and reloads itself every
30 seconds. Each document POSTs its counters to this driver, which sums them
over the documents. Every 10 seconds the driver samples the resident memory of
the host and of its web and network processes; at the end it prints the calls
completed, the errors, the reloads and, per process, the first/last/max
resident memory and the growth per hour (least-squares slope over the samples
after the first minute). The samples go to --out as JSON lines. Exits non-zero
when the page saw errors, stopped reporting, or the host died.
"""

import argparse
import importlib.util
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))


def load(name, relative):
    """Imports a driver module of the repository under a name of its own
    (the end-to-end and benchmark drivers are both called run.py)."""
    spec = importlib.util.spec_from_file_location(name, os.path.join(ROOT, relative))
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


e2e = load("e2e_run", "tests/e2e/run.py")  # Xvfb, private bus, program environment
ipc = load("ipc_run", "bench/ipc/run.py")  # process tree and resident memory

ACTIVITIES = ("calls", "listen", "emit", "images", "menus")
SAMPLE_S = 10
WARMUP_S = 60
START_TIMEOUT_S = 60
SILENCE_S = 20  # the page reports every 2 s; a reload takes about one
MAX_TEXTS = 10
ROLES = ("host", "web", "network")


class Tally:
    """What the documents reported, summed over them."""

    def __init__(self):
        self.lock = threading.Lock()
        self.docs = {}  # document id -> its latest counters
        self.loads = 0
        self.last_report = None  # monotonic time of the latest POST
        self.texts = []
        self.texts_seen = set()  # (document, index) already in `texts`

    def hello(self, body):
        with self.lock:
            self.loads += 1
            self.docs.setdefault(body["doc"], {})
            self.last_report = time.monotonic()

    def counters(self, body):
        with self.lock:
            doc = body["doc"]
            self.docs[doc] = body["counters"]
            for i, text in enumerate(body.get("errorTexts", [])):
                if (doc, i) not in self.texts_seen and len(self.texts) < MAX_TEXTS:
                    self.texts_seen.add((doc, i))
                    self.texts.append(text)
            self.last_report = time.monotonic()

    def totals(self):
        with self.lock:
            out = {}
            for counters in self.docs.values():
                for key, value in counters.items():
                    out[key] = out.get(key, 0) + value
            return out


class Record:
    """What the driver itself observed: samples, problems, the measured time."""

    def __init__(self):
        self.samples = []
        self.problems = []
        self.start = None  # monotonic time of the first page load
        self.end = None

    def duration(self):
        if self.start is None:
            return 0
        return (self.end or time.monotonic()) - self.start


def serve(tally):
    def on_post(path, body):
        try:
            counters = json.loads(body)
            if path == "/hello":
                tally.hello(counters)
            elif path == "/counters":
                tally.counters(counters)
            else:
                return 404
        except (ValueError, KeyError, TypeError):
            return 400
        return 204

    return e2e.serve_directory(HERE, on_post)


class Processes:
    """The host's process tree as seen by the samples, for memory and for
    making sure that nothing of it outlives the run."""

    def __init__(self, host_pid):
        self.host_pid = host_pid
        self.seen = {}  # pid -> command name, every descendant ever sampled

    def sample(self):
        rss = {"host": ipc.rss_kib(self.host_pid), "web": 0, "network": 0}
        pids = {"web": [], "network": []}
        for pid in ipc.descendants(self.host_pid):
            name = ipc.comm(pid)
            self.seen[pid] = name
            role = ipc.engine_role(name)
            if not role:
                continue
            rss[role] += ipc.rss_kib(pid)
            pids[role].append(pid)
        return rss, pids

    def kill_leftovers(self):
        end_processes(self.host_pid, self.seen)


def end_processes(group, known):
    """Kills process group `group` and the processes `known` (pid -> command
    name, those with another name now are reused ids), then waits up to 5 s
    until they are gone, so that nothing outlives the driver."""
    try:
        os.killpg(group, signal.SIGKILL)
    except ProcessLookupError:
        pass
    left = []
    for pid, name in known.items():
        if ipc.comm(pid) == name:
            try:
                os.kill(pid, signal.SIGKILL)
                left.append(pid)
            except ProcessLookupError:
                pass
    deadline = time.monotonic() + 5
    while time.monotonic() < deadline:
        # A killed process that nobody reaps stays a zombie ("Z"): gone too.
        left = [pid for pid in left if state(pid) not in ("", "Z")]
        try:
            os.killpg(group, 0)
            alive = True
        except ProcessLookupError:
            alive = False
        if not left and not alive:
            return
        time.sleep(0.05)


def state(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0]
    except (OSError, IndexError):
        return ""


def stop_process(proc, timeout=10):
    if proc.poll() is None:
        proc.terminate()
        try:
            proc.wait(timeout)
            return
        except subprocess.TimeoutExpired:
            proc.kill()
    proc.wait()


def slope_per_hour(points):
    """Least-squares slope of (seconds, MiB) points, in MiB per hour."""
    if len(points) < 3:
        return None
    n = len(points)
    mean_t = sum(t for t, _ in points) / n
    mean_v = sum(v for _, v in points) / n
    var = sum((t - mean_t) ** 2 for t, _ in points)
    if var == 0:
        return None
    cov = sum((t - mean_t) * (v - mean_v) for t, v in points)
    return cov / var * 3600


class Signals:
    """Ctrl-C, termination and hang-up end the run through its cleanups: the
    first one raises KeyboardInterrupt, unless a process is being started or
    the cleanups run, in which case it is raised (once) when that is over."""

    def __init__(self):
        self.pending = False
        self.raised = False
        self.shielded = False
        for signum in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            signal.signal(signum, self.handle)

    def handle(self, signum, frame):
        self.pending = True
        self.check()

    def check(self):
        if self.pending and not self.shielded and not self.raised:
            self.raised = True
            raise KeyboardInterrupt


def run(args, tally, port, record, signals):
    """Runs the program and samples it until the time is up or something
    fails. Whatever is started is paired with its cleanup at once, and the
    cleanups run on every way out."""
    cleanups = []

    def start(begin, end):
        signals.shielded = True
        try:
            value = begin()
            cleanups.append(lambda: end(value))
        finally:
            signals.shielded = False
        signals.check()
        return value

    def stop_bus(started):
        bus = started[0]
        # Services the bus started on demand (the accessibility bus) are its
        # descendants, in its process group unless they left it.
        children = {pid: ipc.comm(pid) for pid in ipc.descendants(bus.pid)}
        stop_process(bus, 5)
        end_processes(bus.pid, children)

    def stop_program(program):
        program.processes.sample()  # the latest process tree, for the ids
        stop_process(program.proc)
        # The engine's processes are in the program's process group; one
        # that left it is ended by the id the samples saw.
        program.processes.kill_leftovers()
        if record.problems:
            output = program.output().rstrip().splitlines()
            if output:
                print("---- last program output ----\n" + "\n".join(output[-30:]) +
                      "\n-----------------------------", file=sys.stderr)

    try:
        _, display = start(e2e.start_xvfb, lambda started: stop_process(started[0], 5))
        _, bus_address = start(e2e.start_private_bus, stop_bus)
        home = start(lambda: tempfile.mkdtemp(prefix="norve-soak-"),
                     lambda path: shutil.rmtree(path, ignore_errors=True))
        url = "http://127.0.0.1:%d/soak.html?reload=%g" % (port, args.reload_seconds)
        if args.activities != ",".join(ACTIVITIES):
            url += "&only=" + args.activities

        def begin_program():
            program = e2e.Program(args.binary, display, home, url,
                                  {"DBUS_SESSION_BUS_ADDRESS": bus_address})
            program.processes = Processes(program.proc.pid)
            return program

        program = start(begin_program, stop_program)
        watch(args, tally, program, record)
    finally:
        signals.shielded = True
        for cleanup in reversed(cleanups):
            try:
                cleanup()
            except Exception as e:  # the remaining cleanups still run
                print("cleanup failed: %s" % e, file=sys.stderr)


def watch(args, tally, program, record):
    """Samples until the time is up or something fails."""
    problems = record.problems
    deadline = time.monotonic() + START_TIMEOUT_S
    while tally.loads == 0:
        if program.proc.poll() is not None:
            problems.append("norve-dev exited with code %d before the page started"
                            % program.proc.returncode)
            return
        if time.monotonic() > deadline:
            problems.append("the page did not start within %d s" % START_TIMEOUT_S)
            return
        time.sleep(0.1)
    start = record.start = time.monotonic()
    end = start + args.minutes * 60
    next_sample = start
    try:
        with open(args.out, "w") as out:
            while True:
                now = time.monotonic()
                if now >= next_sample or now >= end:
                    rss, pids = program.processes.sample()
                    totals = tally.totals()
                    sample = {"t": round(now - start, 1),
                              "host_kib": rss["host"], "web_kib": rss["web"],
                              "network_kib": rss["network"],
                              "web_pids": pids["web"], "network_pids": pids["network"],
                              "calls": totals.get("calls", 0), "errors": totals.get("errors", 0),
                              "reloads": max(tally.loads - 1, 0)}
                    record.samples.append(sample)
                    out.write(json.dumps(sample) + "\n")
                    out.flush()
                    next_sample += SAMPLE_S
                if now >= end:
                    return
                if program.proc.poll() is not None:
                    problems.append("norve-dev exited with code %d after %.0f s"
                                    % (program.proc.returncode, now - start))
                    return
                silent = now - tally.last_report
                if silent > SILENCE_S:
                    problems.append("the page stopped reporting: nothing for %.0f s, %.0f s into "
                                    "the run" % (silent, now - start))
                    return
                time.sleep(min(1.0, max(0.05, min(next_sample, end) - now)))
    finally:
        record.end = time.monotonic()


def mib(kib):
    return kib / 1024


def print_summary(args, tally, record):
    duration = record.duration()
    problems = record.problems
    samples = record.samples
    totals = tally.totals()
    calls = totals.get("calls", 0)
    errors = totals.get("errors", 0)
    print("duration          %.0f s" % duration)
    print("calls completed   %d (%.0f calls/s)" % (calls, calls / duration if duration else 0))
    print("  of which        greet %d, app name %d; listen+unlisten %d; events sent %d, "
          "received %d; images %d; menus %d"
          % tuple(totals.get(k, 0) for k in ("greet", "app_name", "listen_cycles", "events_sent",
                                              "events_received", "images", "menus")))
    print("reloads           %d" % max(tally.loads - 1, 0))
    print("errors            %d in the page%s" % (errors, ", %d in the run" % len(problems)
                                                    if problems else ""))
    for text in tally.texts:
        print("  page: " + text)
    for text in problems:
        print("  run:  " + text)
    if samples:
        print("resident memory (MiB), %d samples every %d s; growth from the samples after %d s:"
              % (len(samples), SAMPLE_S, WARMUP_S))
        print("  %-8s %8s %8s %8s %12s" % ("process", "first", "last", "max", "growth/h"))
        for role in ROLES:
            key = role + "_kib"
            values = [s[key] for s in samples]
            growth = slope_per_hour([(s["t"], mib(s[key])) for s in samples if s["t"] >= WARMUP_S])
            print("  %-8s %8.1f %8.1f %8.1f %12s"
                  % (role, mib(values[0]), mib(values[-1]), mib(max(values)),
                     "-" if growth is None else "%+.1f" % growth))
        web_pids = sorted({p for s in samples for p in s["web_pids"]})
        print("  web process ids seen: %s" % (", ".join(map(str, web_pids)) or "none"))
    print("samples: %s" % os.path.abspath(args.out))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--binary", required=True, help="path to norve-dev")
    parser.add_argument("--minutes", type=float, default=10, help="length of the run (default 10)")
    parser.add_argument("--out", default="soak.jsonl", help="file for the samples (JSON lines)")
    parser.add_argument("--reload-seconds", type=float, default=30,
                        help="seconds between page reloads, 0 for none (default 30)")
    parser.add_argument("--activities", default=",".join(ACTIVITIES),
                        help="comma-separated subset of %s (default all)" % ",".join(ACTIVITIES))
    args = parser.parse_args()
    if args.minutes <= 0:
        parser.error("--minutes must be positive")
    if args.reload_seconds < 0:
        parser.error("--reload-seconds must not be negative")
    unknown = [a for a in args.activities.split(",") if a not in ACTIVITIES]
    if unknown or not args.activities:
        parser.error("unknown activity %r (choose from %s)"
                     % (",".join(unknown), ",".join(ACTIVITIES)))
    args.binary = os.path.abspath(args.binary)
    if not os.access(args.binary, os.X_OK):
        parser.error("not an executable: %s" % args.binary)

    try:
        open(args.out, "w").close()
    except OSError as e:
        parser.error("cannot write %s: %s" % (args.out, e.strerror))

    signals = Signals()
    tally = Tally()
    server = serve(tally)
    record = Record()
    interrupted = False
    try:
        run(args, tally, server.server_address[1], record, signals)
    except KeyboardInterrupt:
        interrupted = True
        record.problems.append("interrupted")
    finally:
        server.shutdown()
    reloads = max(tally.loads - 1, 0)
    if (not interrupted and not record.problems and args.reload_seconds > 0 and reloads == 0
            and record.duration() > 2 * args.reload_seconds + SILENCE_S):
        record.problems.append("the page never reloaded itself")
    print_summary(args, tally, record)
    if interrupted:
        return 130
    return 1 if record.problems or tally.totals().get("errors", 0) else 0


if __name__ == "__main__":
    sys.exit(main())
