"""The window tests' harness: a run folder, a test CA, the local web services, the program's launch
options and deployment file, and WebKitWebDriver driving `veltrano --automation` (a W3C WebDriver client
over urllib). Every service listens on 127.0.0.1; every address the program knows points there.

Waits are on conditions, polled with generous limits (a loaded two-core machine), never on sleeps alone.
"""

import base64
import json
import math
import os
import shutil
import signal
import socket
import ssl
import subprocess
import tempfile
import time
import urllib.error
import urllib.request

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DEFAULT_TIMEOUT_S = float(os.environ.get("VELTRANO_GUI_WAIT_S", "120"))


def wait_until(condition, timeout_s=DEFAULT_TIMEOUT_S, interval_s=0.1, what="condition"):
    """Polls `condition` until it returns a true value, which is returned; fails after `timeout_s`."""
    deadline = time.monotonic() + timeout_s
    last_error = None
    while time.monotonic() < deadline:
        try:
            value = condition()
            if value:
                return value
        except (OSError, WebDriverError) as error:  # the driver or the page is not there yet
            last_error = error
        time.sleep(interval_s)
    raise AssertionError("timed out waiting for %s (last error: %s)" % (what, last_error))


def assert_clean_end(run, marks=()):
    """The program ended without a sanitizer's report (it writes to the driver's output) and without any
    of `marks` in that output."""
    for mark in ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:") + tuple(marks):
        if mark in run.program_output:
            raise AssertionError("the program's output holds %r (see %s)" % (mark, run.driver_log.name))


def send_usage_events_to_collector(run, write_key):
    """Points the run's usage events at the local collector, which takes them with `write_key`; once the
    program ended, `events` holds the body of every event the collector accepted."""
    run.control("collector/key", {"key": write_key})
    with open(run.deployment) as f:
        deployment = json.load(f)
    deployment.update({"evtlog_collector_base": run.collector, "desktop_evtlog_api_key_prod": write_key})
    with open(run.deployment, "w") as f:
        json.dump(deployment, f)
    events = []

    def read_events():
        for entry in run.control("collector/events")["events"]:
            if entry.get("outcome") == 200:
                events.append(base64.b64decode(entry["body"]).decode("utf-8", "replace"))

    run.after_program_end = read_events
    return events


def clipboard_text():
    """The X clipboard's text as another client on the display reads it."""
    result = subprocess.run(["/usr/bin/python3", os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                             "clipboard_text.py")],
                            capture_output=True, text=True, timeout=60, env=dict(os.environ, NO_AT_BRIDGE="1"))
    if result.returncode != 0:
        raise AssertionError("the clipboard could not be read: %s" % result.stderr)
    return result.stdout


def wav_samples(path, from_frame=0):
    """(rate, frames so far, the first channel's samples from `from_frame` on) of a 16-bit PCM WAV, also
    of one still being written, whose header does not give the data's size yet: then its data chunk runs
    to the file's end (whole frames only)."""
    with open(path, "rb") as f:
        data = f.read()
    rate, channels, offset = None, None, 12
    while offset + 8 <= len(data):
        name, size, body = data[offset:offset + 4], int.from_bytes(data[offset + 4:offset + 8], "little"), offset + 8
        if name == b"fmt ":
            channels = int.from_bytes(data[body + 2:body + 4], "little")
            rate = int.from_bytes(data[body + 4:body + 8], "little")
        elif name == b"data" and rate:
            frame_bytes = 2 * channels
            end = body + size if 0 < size <= len(data) - body else len(data)
            frames = (end - body) // frame_bytes
            first = [int.from_bytes(data[i:i + 2], "little", signed=True) / 32768.0
                     for i in range(body + from_frame * frame_bytes, body + frames * frame_bytes, frame_bytes)]
            return rate, frames, first
        offset = body + size + (size & 1)
    return rate, 0, []


def tone_level(path, hz, from_frame=0, to_frame=None):
    """The strongest level (dBFS) of the tone `hz` in any 0.5 s block of the WAV's first channel between
    `from_frame` and `to_frame` (the end when None); -200 when no whole block is there."""
    rate, _, samples = wav_samples(path, from_frame)
    if to_frame is not None:
        samples = samples[:max(0, to_frame - from_frame)]
    block = rate // 2 if rate else 1
    step = 2.0 * math.cos(2.0 * math.pi * hz / rate) if rate else 0.0
    best = -200.0
    for start in range(0, len(samples) - block + 1, block):
        # Goertzel: the block's amplitude at `hz`.
        s1 = s2 = 0.0
        for x in samples[start:start + block]:
            s1, s2 = x + step * s1 - s2, s1
        amplitude = 2.0 * math.sqrt(max(0.0, s1 * s1 + s2 * s2 - step * s1 * s2)) / block
        best = max(best, 20.0 * math.log10(max(amplitude, 1e-9)))
    return best


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class WebDriverError(Exception):
    pass


class WebDriver:
    """The few W3C WebDriver commands the tests use."""

    def __init__(self, port):
        self.base = "http://127.0.0.1:%d" % port
        self.session = None

    def call(self, method, path, body=None, timeout_s=DEFAULT_TIMEOUT_S):
        data = None if body is None else json.dumps(body).encode("utf-8")
        request = urllib.request.Request(self.base + path, data=data, method=method,
                                         headers={"Content-Type": "application/json; charset=utf-8"})
        try:
            with urllib.request.urlopen(request, timeout=timeout_s) as answer:
                return json.loads(answer.read().decode("utf-8")).get("value")
        except urllib.error.HTTPError as error:
            raise WebDriverError("%s %s: %s" % (method, path, error.read().decode("utf-8", "replace")))

    def start(self, binary, args):
        capabilities = {"capabilities": {"alwaysMatch": {
            "webkitgtk:browserOptions": {"binary": binary, "args": args}}}}
        value = self.call("POST", "/session", capabilities)
        self.session = value["sessionId"]
        return value

    def s(self, path):
        return "/session/%s%s" % (self.session, path)

    def execute(self, script, args=None):
        return self.call("POST", self.s("/execute/sync"), {"script": script, "args": args or []})

    def find(self, css, timeout_s=DEFAULT_TIMEOUT_S):
        value = self.call("POST", self.s("/element"), {"using": "css selector", "value": css}, timeout_s=timeout_s)
        return next(iter(value.values()))

    def text(self, element, timeout_s=DEFAULT_TIMEOUT_S):
        return self.call("GET", self.s("/element/%s/text" % element), timeout_s=timeout_s)

    def bridge(self, command):
        """Sends one command (serviceId, widgetId, entityId, operation, value) through the page's bridge to
        the core, as a page does; the core's answer."""
        return self.call("POST", self.s("/execute/async"), {
            "script": "const done = arguments[arguments.length - 1];"
                      " veltranoBridge.send(arguments[0]).then(done, e => done({error: String(e)}));",
            "args": [command]})

    def rect(self, element):
        return self.call("GET", self.s("/element/%s/rect" % element))

    def click(self, element):
        return self.call("POST", self.s("/element/%s/click" % element), {})

    def type(self, element, text):
        """Types `text` into the element as key presses (each one raises the page's input event)."""
        return self.call("POST", self.s("/element/%s/value" % element), {"text": text})

    def clear(self, element):
        return self.call("POST", self.s("/element/%s/clear" % element), {})

    def screenshot(self, path):
        data = base64.b64decode(self.call("GET", self.s("/screenshot")))
        with open(path, "wb") as f:
            f.write(data)
        return path

    def url(self):
        return self.call("GET", self.s("/url"))

    def quit(self):
        if self.session is not None:
            try:
                self.call("DELETE", self.s(""), timeout_s=60)
            except WebDriverError:
                pass  # the program closed its window with the session's view: the session is over anyway
            finally:
                self.session = None


def write_settings_file(path, values):
    """A settings file in the settings store's layout: {"store": [{"key", "value": {"index", "data"}}]}."""
    index_of = {bool: 1, int: 2, float: 3, str: 4}
    store = [{"key": k, "value": {"index": index_of[type(v)], "data": v}} for k, v in values.items()]
    with open(path, "w", encoding="utf-8") as f:
        json.dump({"store": store}, f, indent=4)
    os.chmod(path, 0o600)


class Run:
    """One run folder with the web services and a driven program. Start with `start`, end with `stop`."""

    def __init__(self, name, deployment_extra=None, trust_other_ca=False, room_service=False):
        """`deployment_extra`: more deployment parameters; `trust_other_ca`: the program's "trusted_CAs"
        names a CA that did not sign the services' certificate; `room_service`: the local room service
        runs too, and the launch options name it."""
        self.name = name
        self.deployment_extra = dict(deployment_extra or {})
        self.trust_other_ca = trust_other_ca
        self.room_service = room_service
        self.room = None  # {"base", "controlKey"} of the room service once it runs
        self.api = None
        self.control_key = None
        self.folder = tempfile.mkdtemp(prefix="veltrano-gui-%s-" % name)
        self.artifacts = os.environ.get("VELTRANO_GUI_ARTIFACTS") or os.path.join(self.folder, "artifacts")
        os.makedirs(self.artifacts, exist_ok=True)
        self.processes = []
        self.driver = None
        # Called once the program has ended, while the web services still run (to read what it sent).
        self.after_program_end = None
        # Called with the run's CA folder before the room service starts; returns more of its arguments.
        self.room_service_args = None
        self.program_output = ""
        self.home = os.path.join(self.folder, "home")
        self.settings = os.path.join(self.home, ".config", "Holzva", "VELTRANO")

    def _spawn(self, argv, **kwargs):
        process = subprocess.Popen(argv, **kwargs)
        self.processes.append(process)
        return process

    def _make_ca(self, name="ca"):
        ca = os.path.join(self.folder, name)
        os.makedirs(ca)
        def openssl(*args):
            subprocess.run(["openssl"] + list(args), check=True, cwd=ca, stdout=subprocess.DEVNULL,
                           stderr=subprocess.PIPE)
        openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=veltrano gui test CA",
                "-keyout", "ca.key", "-out", "ca.pem")
        openssl("req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=localhost", "-keyout", "server.key",
                "-out", "server.csr")
        with open(os.path.join(ca, "ext.cnf"), "w") as f:
            f.write("subjectAltName=DNS:localhost,IP:127.0.0.1\nbasicConstraints=CA:FALSE\n")
        openssl("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
                "-days", "2", "-extfile", "ext.cnf", "-out", "server.pem")
        return os.path.join(ca, "ca.pem"), os.path.join(ca, "server.pem"), os.path.join(ca, "server.key")

    def prepare(self):
        """The CA, the web services, the launch options and deployment file; returns the environment
        the program runs in (its own HOME, the deployment file, the C locale with English)."""
        ca, cert, key = self._make_ca()
        services = self._spawn(["/usr/bin/python3", os.path.join(ROOT, "tests/standins/webservices/webservices.py"),
                                "--cert", cert, "--key", key], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        ports = json.loads(services.stdout.readline().decode("utf-8"))
        api = "https://127.0.0.1:%d/" % ports["api"]
        self.api = api
        self.collector = "https://127.0.0.1:%d" % ports["collector"] if "collector" in ports else None
        self.control_key = ports.get("controlKey")
        # Every address the program knows, on loopback: the web services (and the room service, when
        # asked for) where they run, closed ports on 127.0.0.1 elsewhere.
        closed = "127.0.0.1"
        room_host = "127.0.0.1:%d" % free_port()
        if self.room_service:
            extra = list(self.room_service_args(os.path.dirname(ca))) if self.room_service_args else []
            room = self._spawn(["node", os.path.join(ROOT, "tests/standins/roomservice/server.js"), "--cert", cert,
                                "--key", key, "--exit-with-stdin", "1"] + extra, stdin=subprocess.PIPE,
                               stdout=subprocess.PIPE)
            first = json.loads(room.stdout.readline().decode("utf-8"))
            room_host = "127.0.0.1:%d" % first["port"]
            self.room = {"base": "https://" + room_host, "controlKey": first["controlKey"]}
        os.makedirs(self.settings)
        write_settings_file(os.path.join(self.settings, "option.json"), {
            "webApiUri": api, "websiteUri": api, "appSyncHostName": room_host,
            "nsgmServerAddress": closed, "pcs1Address": closed, "pcs2Address": closed,
            "rs4Uri": "https://127.0.0.1:%d/" % free_port(), "rs6Uri": "https://127.0.0.1:%d/" % free_port(),
            "lineStatusUri": "https://127.0.0.1:%d/" % free_port()})
        deployment = os.path.join(self.folder, "deployment.json")
        trusted = self._make_ca("other-ca")[0] if self.trust_other_ca else ca
        with open(deployment, "w") as f:
            json.dump(dict({"trusted_CAs": trusted}, **self.deployment_extra), f)
        self.ca = ca
        self.deployment = deployment
        environment = dict(os.environ)
        environment.update({"HOME": self.home, "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
                            "VELTRANO_DEPLOYMENT_FILE": deployment, "NO_AT_BRIDGE": "1",
                            "LANGUAGE": "en", "LC_ALL": "C.UTF-8"})
        environment.pop("XDG_MUSIC_DIR", None)
        ubsan = environment.get("UBSAN_OPTIONS", "print_stacktrace=1:halt_on_error=1")
        environment["UBSAN_OPTIONS"] = ubsan + ":suppressions=" + os.path.join(ROOT, "tests/gui/ubsan.supp")
        return environment

    def control(self, command, body=None):
        """One command of the web services' control surface (trusting the run's own CA); its answer."""
        context = ssl.create_default_context(cafile=self.ca)
        request = urllib.request.Request(self.api + "control/" + command, data=json.dumps(body or {}).encode(),
                                         method="POST", headers={"X-Control-Key": self.control_key,
                                                                 "Content-Type": "application/json"})
        with urllib.request.urlopen(request, timeout=30, context=context) as answer:
            return json.loads(answer.read().decode("utf-8") or "null")

    def room_control(self, command, body=None):
        """One command of the room service's control endpoint (trusting the run's own CA); its answer."""
        context = ssl.create_default_context(cafile=self.ca)
        request = urllib.request.Request(self.room["base"] + "/control/" + command,
                                         data=json.dumps(body or {}).encode(), method="POST",
                                         headers={"X-Control-Key": self.room["controlKey"],
                                                  "Content-Type": "application/json"})
        with urllib.request.urlopen(request, timeout=30, context=context) as answer:
            return json.loads(answer.read().decode("utf-8") or "null")

    def start(self, program, extra_args=()):
        """`prepare`, then WebKitWebDriver and a session that starts `program --automation`."""
        environment = self.prepare()
        port = free_port()
        self.driver_log = open(os.path.join(self.artifacts, "%s-program.log" % self.name), "wb")
        self._spawn(["WebKitWebDriver", "--port=%d" % port], env=environment, stdout=self.driver_log,
                    stderr=subprocess.STDOUT)
        self.driver = WebDriver(port)
        wait_until(lambda: self.driver.call("GET", "/status", timeout_s=5) is not None, what="WebKitWebDriver")
        self.driver.start(program, ["--automation"] + list(extra_args))
        return self.driver

    def _driver_children(self):
        if not self.processes:
            return []
        driver = self.processes[-1].pid
        try:
            with open("/proc/%d/task/%d/children" % (driver, driver)) as f:
                return [int(pid) for pid in f.read().split()]
        except OSError:
            return []

    def stop(self):
        """Ends the session (the program closes its window and quits), then every process started."""
        try:
            if self.driver is not None:
                program = self._driver_children()
                self.driver.quit()
                # The program's own end (its shut-down, the sanitizers' report) before the driver goes.
                wait_until(lambda: not any(os.path.exists("/proc/%d" % pid) and
                                           open("/proc/%d/stat" % pid).read().split()[2] != "Z"
                                           for pid in program), timeout_s=90, what="the program's end")
                if self.after_program_end is not None:
                    self.after_program_end()
        finally:
            for process in reversed(self.processes):
                if process.poll() is None:
                    process.send_signal(signal.SIGTERM)
                    try:
                        process.wait(timeout=60)
                    except subprocess.TimeoutExpired:
                        process.kill()
                        process.wait()
                for stream in (process.stdin, process.stdout):
                    if stream is not None:
                        stream.close()
            self.processes = []
            if getattr(self, "driver_log", None) is not None:
                self.driver_log.close()
                with open(self.driver_log.name, errors="replace") as f:
                    self.program_output = f.read()
            if not os.environ.get("VELTRANO_GUI_KEEP"):
                shutil.rmtree(os.path.join(self.folder, "home"), ignore_errors=True)


def section_screenshot_shows(test, section, name, css, rgb):
    """Hides every section of the page but `section`, brings the element `css` into view, waits for two
    painted frames, saves the screenshot `name` among the run's artifacts and checks that it is not blank
    and that a point inside the element (clear of its rounded corners and its text) has colour `rgb`."""
    from PIL import Image

    driver = test.driver
    driver.execute("document.querySelectorAll('main > section:not(#' + arguments[1] + ')')"
                   ".forEach(s => s.hidden = true); window.scrollTo(0, 0);"
                   " document.querySelector(arguments[0]).scrollIntoView();", [css, section])
    try:
        box = wait_until(lambda: (lambda r: r if r[1] >= 0 and r[1] + 24 < r[2] else None)(
            driver.execute("const r = document.querySelector(arguments[0]).getBoundingClientRect();"
                           "return [r.right, r.top, window.innerHeight];", [css])),
            what="the element in view")
        driver.execute("window.sectionPainted = false; requestAnimationFrame(() => "
                       "requestAnimationFrame(() => { window.sectionPainted = true; }));")
        wait_until(lambda: driver.execute("return window.sectionPainted") is True, what="a paint")
        path = driver.screenshot(os.path.join(test.run_.artifacts, name))
        image = Image.open(path).convert("RGB")
        test.assertGreater(len(image.getcolors(maxcolors=1 << 20)), 2, "the screenshot is blank")
        test.assertEqual(image.getpixel((int(box[0]) - 12, int(box[1]) + 12)), rgb)
    finally:
        driver.execute("document.querySelectorAll('main > section').forEach(s => s.hidden = false);")
