#!/usr/bin/env python3
"""End-to-end tests: the real program in a real engine under Xvfb.

Serves the pages of tests/e2e/pages on two loopback ports (the application's
own origin and a foreign one), starts norve-dev with VELTO_DEV_URL pointing at
a page, and collects the results that the page POSTs to /report. Each case
asserts inside the page; this driver only checks that every case ran and passed.
"""

import argparse
import http.server
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

PAGES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "pages")
REPORT_TIMEOUT = 60


class Reports:
    def __init__(self):
        self.cond = threading.Condition()
        self.items = []

    def add(self, item):
        with self.cond:
            self.items.append(item)
            self.cond.notify_all()

    def wait_for(self, suite, timeout):
        deadline = time.monotonic() + timeout
        with self.cond:
            while True:
                for item in self.items:
                    if item.get("suite") == suite:
                        self.items.remove(item)
                        return item
                left = deadline - time.monotonic()
                if left <= 0:
                    return None
                self.cond.wait(left)


def make_handler(reports):
    class Handler(http.server.SimpleHTTPRequestHandler):
        def __init__(self, *args, **kwargs):
            super().__init__(*args, directory=PAGES, **kwargs)

        def log_message(self, *args):
            pass

        def do_GET(self):
            parsed = urllib.parse.urlparse(self.path)
            if parsed.path == "/redirect":
                target = urllib.parse.parse_qs(parsed.query)["to"][0]
                self.send_response(302)
                self.send_header("Location", target)
                self.end_headers()
                return
            super().do_GET()

        def do_POST(self):
            if self.path != "/report":
                self.send_error(404)
                return
            length = int(self.headers.get("Content-Length", "0"))
            reports.add(json.loads(self.rfile.read(length)))
            self.send_response(204)
            self.end_headers()

    return Handler


def start_server(reports):
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), make_handler(reports))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def start_xvfb():
    if shutil.which("Xvfb") is None:
        sys.exit("Xvfb is not installed (run scripts/bootstrap)")
    read_fd, write_fd = os.pipe()
    proc = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
        pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_fd)
    with os.fdopen(read_fd) as f:
        display = f.readline().strip()
    if not display:
        proc.kill()
        sys.exit("Xvfb did not start")
    return proc, ":" + display


class Program:
    """One run of norve-dev with its own HOME and XDG folders."""

    def __init__(self, binary, display, home, url):
        env = {k: v for k, v in os.environ.items() if not k.startswith(("XDG_", "WAYLAND"))}
        env.update({
            "DISPLAY": display,
            "HOME": home,
            "XDG_DATA_HOME": os.path.join(home, ".local/share"),
            "XDG_CONFIG_HOME": os.path.join(home, ".config"),
            "XDG_CACHE_HOME": os.path.join(home, ".cache"),
            "VELTO_DEV_URL": url,
            "NO_AT_BRIDGE": "1",
        })
        self.log = tempfile.TemporaryFile()
        self.proc = subprocess.Popen([binary], env=env, stdout=self.log, stderr=subprocess.STDOUT,
                                     start_new_session=True)

    def stop(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                pass
        # The engine's helper processes belong to the same session.
        try:
            os.killpg(self.proc.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        self.proc.wait()

    def output(self):
        self.log.seek(0)
        return self.log.read().decode(errors="replace")


class Runner:
    def __init__(self, binary):
        self.binary = binary
        self.passed = 0
        self.failed = 0
        self.reports = Reports()
        self.local = start_server(self.reports)
        self.remote = start_server(self.reports)
        self.xvfb, self.display = start_xvfb()
        self.homes = []

    def origin(self, server):
        return "http://127.0.0.1:%d" % server.server_address[1]

    def new_home(self):
        home = tempfile.mkdtemp(prefix="norve-e2e-")
        self.homes.append(home)
        return home

    def run_page(self, suite, url, home=None, expect_cases=1):
        program = Program(self.binary, self.display, home or self.new_home(), url)
        try:
            report = self.reports.wait_for(suite, REPORT_TIMEOUT)
        finally:
            program.stop()
        if report is None:
            self.fail(suite, "no report from the page within %ds" % REPORT_TIMEOUT, program.output())
            return
        if len(report["results"]) < expect_cases:
            self.fail(suite, "only %d cases reported" % len(report["results"]), program.output())
        for result in report["results"]:
            name = "%s: %s" % (suite, result["name"])
            if result["ok"]:
                self.passed += 1
                print("PASS", name)
            else:
                self.fail(name, result.get("error", ""), None)

    def fail(self, name, why, output):
        self.failed += 1
        print("FAIL", name, "-", why)
        if output:
            print("---- program output ----\n" + output.rstrip() + "\n------------------------")

    def close(self):
        self.xvfb.terminate()
        self.xvfb.wait()
        self.local.shutdown()
        self.remote.shutdown()
        for home in self.homes:
            shutil.rmtree(home, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True, help="path to norve-dev")
    args = parser.parse_args()

    runner = Runner(os.path.abspath(args.binary))
    try:
        local = runner.origin(runner.local)
        runner.run_page("bridge", local + "/bridge.html", expect_cases=10)

        remote_page = runner.origin(runner.remote) + "/remote.html"
        runner.run_page("remote", local + "/redirect?to=" + urllib.parse.quote(remote_page, safe=""),
                        expect_cases=3)

        home = runner.new_home()
        runner.run_page("persist", local + "/persist.html?phase=1", home=home)
        runner.run_page("persist", local + "/persist.html?phase=2", home=home)
    finally:
        runner.close()

    print("%d passed, %d failed" % (runner.passed, runner.failed))
    return 1 if runner.failed or runner.passed == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
