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


def serve_directory(directory, on_post, redirects=False):
    """A loopback HTTP server on a free port, answering from its own thread:
    GET serves the files of `directory` (and, with `redirects`, answers
    /redirect?to=<url> with a 302 to <url>); a POST hands (path, body bytes)
    to `on_post`, whose return value is the status sent back. Used by the
    end-to-end runner and the benchmark and soak drivers."""

    class Handler(http.server.SimpleHTTPRequestHandler):
        def __init__(self, *args, **kwargs):
            super().__init__(*args, directory=directory, **kwargs)

        def log_message(self, *args):
            pass

        def do_GET(self):
            parsed = urllib.parse.urlparse(self.path)
            if redirects and parsed.path == "/redirect":
                target = urllib.parse.parse_qs(parsed.query)["to"][0]
                self.send_response(302)
                self.send_header("Location", target)
                self.end_headers()
                return
            super().do_GET()

        def do_POST(self):
            length = int(self.headers.get("Content-Length", "0"))
            status = on_post(self.path, self.rfile.read(length))
            if status >= 400:
                self.send_error(status)
                return
            self.send_response(status)
            self.send_header("Access-Control-Allow-Origin", "*")
            self.end_headers()

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def start_server(reports):
    def on_post(path, body):
        if path != "/report":
            return 404
        reports.add(json.loads(body))
        return 204

    return serve_directory(PAGES, on_post, redirects=True)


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


def start_private_bus():
    """A session bus of our own for the programs under test."""
    read_fd, write_fd = os.pipe()
    bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=%d" % write_fd],
                           pass_fds=(write_fd,), stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, start_new_session=True)
    os.close(write_fd)
    with os.fdopen(read_fd) as f:
        address = f.readline().strip()
    if not address:
        bus.kill()
        sys.exit("dbus-daemon did not start")
    return bus, address


class Program:
    """One run of norve-dev with its own HOME and XDG folders."""

    def __init__(self, binary, display, home, url, extra_env=None):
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
        env.update(extra_env or {})
        self.log = tempfile.TemporaryFile()
        self.proc = subprocess.Popen([binary], env=env, stdout=self.log, stderr=subprocess.STDOUT,
                                     start_new_session=True)

    def stop(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                # A host that ignores the request is ended with its session.
                try:
                    os.killpg(self.proc.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
        self.proc.wait()
        # The engine's helper processes belong to the same session: give them
        # a moment to write their storage and leave, then make sure they do.
        deadline = time.monotonic() + 5
        while time.monotonic() < deadline:
            try:
                os.killpg(self.proc.pid, 0)
            except ProcessLookupError:
                return
            time.sleep(0.1)
        try:
            os.killpg(self.proc.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass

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
        self.cleanups = []  # called at the end: stop helper processes
        self.bus, self.bus_address = start_private_bus()

    def origin(self, server):
        return "http://127.0.0.1:%d" % server.server_address[1]

    def new_home(self):
        home = tempfile.mkdtemp(prefix="norve-e2e-")
        self.homes.append(home)
        return home

    def run_page(self, suite, url, home=None, expect_cases=1, env=None, post_check=None):
        """`env` adds to the program's environment; `post_check` runs after the
        page reported and returns (name, error or None) pairs of the checks the
        driver makes itself."""
        # Every program gets the runner's private session bus unless the
        # scenario brings its own, so that nothing starts a bus that outlives it.
        env = {"DBUS_SESSION_BUS_ADDRESS": self.bus_address, **(env or {})}
        program = Program(self.binary, self.display, home or self.new_home(), url, env)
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
        for name, error in (post_check() if post_check else []):
            if error is None:
                self.passed += 1
                print("PASS", "%s: %s" % (suite, name))
            else:
                self.fail("%s: %s" % (suite, name), error, program.output())

    def fail(self, name, why, output):
        self.failed += 1
        print("FAIL", name, "-", why)
        if output:
            print("---- program output ----\n" + output.rstrip() + "\n------------------------")

    def close(self):
        for cleanup in self.cleanups:
            cleanup()
        self.bus.terminate()
        self.bus.wait()
        # Services the bus started for the programs (accessibility bus and
        # the like) run in the test homes: end them with their homes.
        for home in self.homes:
            subprocess.run(["pkill", "-f", home], stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
        self.xvfb.terminate()
        self.xvfb.wait()
        self.local.shutdown()
        self.remote.shutdown()
        for home in self.homes:
            shutil.rmtree(home, ignore_errors=True)


def start_session_bus(runner):
    """A private session bus and a monitor that records every call to the
    file manager interface. Returns (address, monitor output file)."""
    bus, address = start_private_bus()
    monitor_log = tempfile.NamedTemporaryFile(prefix="norve-dbus-", suffix=".log", delete=False)
    monitor = subprocess.Popen(["dbus-monitor", "--address", address,
                                "interface='org.freedesktop.FileManager1'"],
                               stdout=monitor_log, stderr=subprocess.DEVNULL)

    def stop():
        for proc in (monitor, bus):
            proc.terminate()
            try:
                proc.wait(5)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()
        os.unlink(monitor_log.name)

    runner.cleanups.append(stop)
    time.sleep(0.3)  # the monitor must be attached before the program calls
    return address, monitor_log.name


def opener_scenario(runner, local):
    """The opener and shell families against real GIO: a recording default
    handler for web, mail and telephone addresses and for folders, and a
    private session bus on which no file manager answers (so reveal falls back
    to opening the folder)."""
    home = runner.new_home()
    record = os.path.join(home, "opened.txt")
    handler = os.path.join(home, "record-open")
    with open(handler, "w") as f:
        f.write('#!/bin/sh\nprintf \'%%s\\n\' "$1" >> \'%s\'\n' % record)
    os.chmod(handler, 0o755)
    apps = os.path.join(home, ".local/share/applications")
    os.makedirs(apps)
    types = ["x-scheme-handler/https", "x-scheme-handler/http", "x-scheme-handler/mailto",
             "x-scheme-handler/tel", "inode/directory"]
    with open(os.path.join(apps, "norve-record.desktop"), "w") as f:
        f.write("[Desktop Entry]\nType=Application\nName=Record\nNoDisplay=true\n"
                "Exec=%s %%u\nMimeType=%s;\n" % (handler, ";".join(types)))
    os.makedirs(os.path.join(home, ".config"))
    with open(os.path.join(home, ".config/mimeapps.list"), "w") as f:
        f.write("[Default Applications]\n" + "".join("%s=norve-record.desktop\n" % t for t in types))
    folder = os.path.join(home, "reveal")
    os.makedirs(folder)
    for name in ("one.txt", "two words.txt"):
        open(os.path.join(folder, name), "w").close()
    address, monitor_log = start_session_bus(runner)
    folder_uri = "file://" + urllib.parse.quote(folder)
    expected = sorted([
        "https://example.com/opener?q=1", "mailto:", "https://example.com/shell?x=1",
        "tel:0301234", "https://example.com/blank-link", "https://example.org/ctrl-link",
        folder,
    ])

    def post_check():
        # The handlers run detached from the calls: wait for them, then a
        # little longer so that a duplicate would show.
        deadline = time.monotonic() + 15
        opened = []
        while time.monotonic() < deadline:
            if os.path.exists(record):
                with open(record) as f:
                    opened = f.read().splitlines()
                if len(opened) >= len(expected):
                    break
            time.sleep(0.2)
        time.sleep(1)
        with open(record) if os.path.exists(record) else open(os.devnull) as f:
            # GIO hands a local folder to the handler as a path, or as its URI.
            opened = sorted(folder if a == folder_uri else a for a in f.read().splitlines())
        checks = [("the default handler received exactly the allowed addresses",
                   None if opened == expected else "expected %r, got %r" % (expected, opened))]
        with open(monitor_log) as f:
            calls = f.read().split("method call ")[1:]
        shown = [c for c in calls if "member=ShowItems" in c]
        uris = [folder_uri + "/one.txt", folder_uri + "/two%20words.txt"]
        ok = len(shown) == 1 and all('string "%s"' % u in shown[0] for u in uris)
        checks.append(("reveal asked the file manager once with both files",
                       None if ok else "ShowItems calls: %r" % shown))
        return checks

    return {"url": local + "/opener.html?dir=" + urllib.parse.quote(folder), "home": home,
            "expect_cases": 8, "env": {"DBUS_SESSION_BUS_ADDRESS": address},
            "post_check": post_check}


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
        runner.run_page("window", local + "/window.html", expect_cases=6)
        runner.run_page("page-api", local + "/page-api.html", expect_cases=8)
        runner.run_page("events", local + "/events.html", expect_cases=9)
        runner.run_page("opener", **opener_scenario(runner, local))
        runner.run_page("menu", local + "/menu.html", expect_cases=3)
    finally:
        runner.close()

    print("%d passed, %d failed" % (runner.passed, runner.failed))
    return 1 if runner.failed or runner.passed == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
