#!/usr/bin/env python3
"""Page-driven benchmark of the product against the engine's floor.

Runs norve-dev and raw-host in turn (alternating, several runs each) on a
loopback page that measures call round trips, and measures here the time from
spawn to the page's first script and the resident memory of each host and of
its engine processes. Prints min/median/max per figure and host and the
median ratio product/floor, and the median of the ratios of the two runs
made back to back (a pair shares the machine's state of the moment, so that
ratio is steadier than the one of the medians on a machine whose speed
drifts); writes every raw record as a JSON line.
"""

import argparse
import json
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "e2e"))
from run import serve_directory, start_private_bus, start_xvfb  # noqa: E402  (as in the end-to-end tests)

TIMEOUT = 180


class Inbox:
    def __init__(self):
        self.cond = threading.Condition()
        self.started = None
        self.report = None

    def reset(self):
        with self.cond:
            self.started = None
            self.report = None

    def wait(self, attr, timeout):
        deadline = time.monotonic() + timeout
        with self.cond:
            while getattr(self, attr) is None:
                left = deadline - time.monotonic()
                if left <= 0:
                    return None
                self.cond.wait(left)
            return getattr(self, attr)


def serve(inbox):
    def on_post(path, body):
        with inbox.cond:
            if path == "/started":
                inbox.started = time.monotonic()
            elif path == "/report":
                inbox.report = json.loads(body)
            inbox.cond.notify_all()
        return 204

    return serve_directory(HERE, on_post)


def descendants(pid):
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                ppid = int(f.read().rsplit(")", 1)[1].split()[1])
        except (OSError, IndexError, ValueError):
            continue
        children.setdefault(ppid, []).append(int(entry))
    out, stack = [], [pid]
    while stack:
        for child in children.get(stack.pop(), []):
            out.append(child)
            stack.append(child)
    return out


def rss_kib(pid):
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def comm(pid):
    try:
        with open("/proc/%d/comm" % pid) as f:
            return f.read().strip()
    except OSError:
        return ""


def engine_role(name):
    """"web" or "network" for the engine's helper processes, by their command
    name (cut to 15 characters by the kernel); None for any other process."""
    if name.startswith("WebKitWebProces"):
        return "web"
    if name.startswith("WebKitNetworkPr"):
        return "network"
    return None


def one_run(host, binary, display, bus, port, inbox):
    home = tempfile.mkdtemp(prefix="norve-bench-")
    env = {k: v for k, v in os.environ.items() if not k.startswith("XDG_")}
    env.update({"DISPLAY": display, "HOME": home, "NO_AT_BRIDGE": "1",
                "DBUS_SESSION_BUS_ADDRESS": bus,
                "VELTO_DEV_URL": "http://127.0.0.1:%d/bench.html?host=%s" % (port, host)})
    inbox.reset()
    spawned = time.monotonic()
    proc = subprocess.Popen([binary], env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, start_new_session=True)
    try:
        started = inbox.wait("started", TIMEOUT)
        report = inbox.wait("report", TIMEOUT)
        if started is None or report is None or not report.get("ok"):
            raise RuntimeError("%s: no result (%s)" % (host, report))
        record = {"host": host, "startup_s": started - spawned}
        record.update(report["results"])
        record["host_rss_mib"] = rss_kib(proc.pid) / 1024
        engine = {"web": 0, "network": 0}
        for pid in descendants(proc.pid):
            role = engine_role(comm(pid))
            if role:
                engine[role] += rss_kib(pid)
        record["web_rss_mib"] = engine["web"] / 1024
        record["network_rss_mib"] = engine["network"] / 1024
        return record
    finally:
        proc.send_signal(signal.SIGTERM)
        try:
            proc.wait(10)
        except subprocess.TimeoutExpired:
            pass
        try:
            os.killpg(proc.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        proc.wait()
        # Services the bus started for this run live in its home.
        subprocess.run(["pkill", "-f", home], stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        shutil.rmtree(home, ignore_errors=True)


# Figure name, unit, whether larger is better.
FIGURES = [
    ("sequential_calls_per_s", "calls/s", True),
    ("in_flight_64_calls_per_s", "calls/s", True),
    ("echo_1mib_mb_per_s", "MB/s", True),
    ("app_name_calls_per_s", "calls/s", True),
    ("startup_s", "s", False),
    ("host_rss_mib", "MiB", False),
    ("web_rss_mib", "MiB", False),
    ("network_rss_mib", "MiB", False),
]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--product", required=True, help="path to norve-dev")
    parser.add_argument("--floor", required=True, help="path to raw-host")
    parser.add_argument("--runs", type=int, default=9)
    parser.add_argument("--out", default="bench-ipc.jsonl")
    args = parser.parse_args()

    inbox = Inbox()
    server = serve(inbox)
    xvfb, display = start_xvfb()
    bus, bus_address = start_private_bus()
    records = []
    try:
        for i in range(args.runs):
            order = [("product", args.product), ("floor", args.floor)]
            if i % 2:
                order.reverse()
            for host, binary in order:
                record = one_run(host, os.path.abspath(binary), display, bus_address,
                                 server.server_address[1], inbox)
                record["run"] = i
                records.append(record)
                print("run %d %-7s done" % (i, host), file=sys.stderr)
    finally:
        bus.terminate()
        bus.wait()
        xvfb.terminate()
        server.shutdown()

    with open(args.out, "w") as f:
        for r in records:
            f.write(json.dumps(r) + "\n")

    print("%-26s %-8s %-30s %-30s %-6s %s" % ("figure", "unit", "product min/median/max",
                                               "floor min/median/max", "ratio", "paired"))
    for name, unit, _ in FIGURES:
        cols = []
        medians = {}
        by_run = {}
        for host in ("product", "floor"):
            mine = [r for r in records if r["host"] == host and name in r]
            for r in mine:
                by_run.setdefault(r["run"], {})[host] = r[name]
            values = [r[name] for r in mine]
            if not values:
                cols.append("-")
                continue
            medians[host] = statistics.median(values)
            cols.append("%.1f / %.1f / %.1f" % (min(values), medians[host], max(values))
                        if unit != "s" else
                        "%.3f / %.3f / %.3f" % (min(values), medians[host], max(values)))
        ratio = ("%.2f" % (medians["product"] / medians["floor"])
                 if "product" in medians and medians.get("floor") else "-")
        pairs = [p["product"] / p["floor"] for p in by_run.values()
                 if "product" in p and p.get("floor")]
        paired = "%.2f" % statistics.median(pairs) if pairs else "-"
        print("%-26s %-8s %-30s %-30s %-6s %s" % (name, unit, cols[0], cols[1], ratio, paired))
    print("raw records: %s" % os.path.abspath(args.out))


if __name__ == "__main__":
    main()
