"""The system page as a person meets it: the window shows it, its Lifecycle section reads the core, its
news section reads the News service, a buffer size set on the page comes back as the answer and as the
widget's broadcast once the driver runs at it, the screenshot shows the page's colours, the page can reach
nothing on the network nor navigate away, a file dropped on it leaves it where it is, and it follows the
application's zoom factor.

One program start for the whole group (each view costs a web process). VELTRANO_GUI_PROGRAM names the
program (the build's veltrano); screenshots go to VELTRANO_GUI_ARTIFACTS.
"""

import http.server
import os
import subprocess
import sys
import threading
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

SYSTEM_TOOL = "93166F10-210C-4F72-B409-BBD33A9E24AA"
LIFECYCLE = "4BEBE863-E2D6-4FAC-B8CB-55586F405DD1"
AUDIO_DEVICE = "6CE4F0FE-C64C-43B5-B4F2-6E039E59F42B"
APPLICATION_ID = "com.holzva.veltrano"
HERE = os.path.dirname(os.path.abspath(__file__))
PAGE_URL = "veltrano-tool://ui/%s/index.html?lang=en&country=JP&platform=linux" % SYSTEM_TOOL
PANEL_RGB = (46, 111, 158)
BACKGROUND_RGB = (32, 37, 43)


class CountingListener:
    """A loopback HTTP listener that counts every connection it accepts."""

    def __init__(self):
        self.requests = []
        listener = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):  # noqa: N802
                listener.requests.append(self.path)
                self.send_response(204)
                self.end_headers()

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.port = self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()


class SystemPage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        program = os.environ.get("VELTRANO_GUI_PROGRAM")
        if not program:
            raise unittest.SkipTest("VELTRANO_GUI_PROGRAM is not set")
        cls.run_ = harness.Run("system-page")
        try:
            cls.driver = cls.run_.start(program, ["--standin-audio"])
            # The page is up once the core answered its first reads; a refused page fails at once.
            # (Short calls: a refused page leaves the driver waiting for a load that never comes.)
            harness.wait_until(lambda: cls.refused() or cls.driver.text(cls.driver.find("#appState", timeout_s=10),
                                                                         timeout_s=10) not in ("", "-"),
                               what="the Lifecycle section")
        except BaseException:
            cls.run_.stop()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.run_.stop()
        harness.assert_clean_end(cls.run_)

    @classmethod
    def refused(cls):
        log_folder = os.path.join(cls.run_.settings, "_log")
        for name in os.listdir(log_folder) if os.path.isdir(log_folder) else []:
            with open(os.path.join(log_folder, name), errors="replace") as f:
                if "failed its content check" in f.read():
                    raise AssertionError("the content validator refused the system page (%s)" % log_folder)
        return False

    @classmethod
    def log_lines(cls):
        log_folder = os.path.join(cls.run_.settings, "_log")
        lines = []
        for name in sorted(os.listdir(log_folder)) if os.path.isdir(log_folder) else []:
            with open(os.path.join(log_folder, name), errors="replace") as f:
                lines.extend(f.read().splitlines())
        return lines

    @classmethod
    def driver_start_logged(cls, frames):
        return any("Start audio driver" in line and "BufferSize" in line and frames in line.split("BufferSize", 1)[1]
                   for line in cls.log_lines())

    @classmethod
    def text(cls, css):
        return cls.driver.text(cls.driver.find(css))

    def test_window_shows_the_system_page_with_the_lifecycle_states(self):
        self.assertEqual(self.driver.url(), PAGE_URL)
        self.assertEqual(self.driver.execute("return document.title"), "VELTRANO")
        for field in ("#appState", "#loginState", "#sessionState"):
            value = harness.wait_until(lambda: self.text(field) if self.text(field) != "-" else None,
                                       what=field)
            self.assertTrue(value.isdigit(), "%s reads %r" % (field, value))
        # The application runs: the core has finished its start.
        self.assertEqual(self.text("#appState"), "1")

    def test_the_news_section_reads_the_news_service_and_downloads_nothing_before_a_sign_in(self):
        # Each list was read from the News service once the page started; nobody is signed in, so the
        # core holds no news, ads or promotions and the page asked for no download.
        for list_id in ("newsList", "adsList", "promotionList"):
            harness.wait_until(lambda: self.driver.execute(
                "return parseInt(document.getElementById(arguments[0]).dataset.reads || '0', 10) >= 1",
                [list_id]), what="the %s read" % list_id)
            self.assertEqual(self.driver.execute(
                "return document.getElementById(arguments[0]).children.length", [list_id]), 0)
        self.assertEqual(self.text("#loginState"), "2")

    def test_a_buffer_size_set_on_the_page_is_answered_and_broadcast(self):
        harness.wait_until(lambda: self.driver.execute(
            "return document.getElementById('bufferSize').dataset.loaded === '1'"
            " && document.getElementById('bufferSize').options.length > 1"), what="the buffer sizes")
        current = self.driver.execute("return document.getElementById('bufferSize').value")
        options = self.driver.execute(
            "return Array.from(document.getElementById('bufferSize').options).map(o => o.value)")
        target = next(value for value in options if value != current)
        reads = int(self.driver.execute("return document.getElementById('bufferSize').dataset.reads"))
        frames = self.driver.execute(
            "return document.getElementById('bufferSize').options[arguments[0]].textContent", [int(target)])
        self.driver.execute("veltranoBridge.recent.length = 0")
        self.driver.click(self.driver.find("#bufferSize option[value='%s']" % target))
        # The core answers the command by its transaction (error 0), and the page reads the widget again.
        harness.wait_until(lambda: self.text("#bufferAnswer") == "set %s" % target, what="the answer")
        harness.wait_until(lambda: int(self.driver.execute(
            "return document.getElementById('bufferSize').dataset.reads")) > reads, what="the value read again")
        # The engine broadcasts the list (transaction -1) once the driver reopened at the new size, and
        # what the page reads then is the chosen size.
        harness.wait_until(lambda: self.driver.execute(
            "return veltranoBridge.recent.some(n => n.serviceId === arguments[0] && n.widgetId === 6"
            " && n.transactionId === -1)", [AUDIO_DEVICE]), what="the broadcast of the buffer-size list")
        harness.wait_until(lambda: self.driver.execute(
            "return document.getElementById('bufferSize').value") == target, what="the chosen size read back")
        self.assertNotEqual(self.text("#bufferBroadcasts"), "0")
        # The driver started again at it: the internal log has its start line with the new size.
        harness.wait_until(lambda: self.driver_start_logged(frames),
                           what="the driver's start at %s frames" % frames)

    def test_a_dropped_file_leaves_the_page_where_it_is(self):
        # A page of our own would load from a dropped file, had the view kept WebKit's drop target.
        dropped = os.path.join(self.run_.folder, "dropped.html")
        with open(dropped, "w") as f:
            f.write("<!DOCTYPE html><title>dropped</title>")
        self.driver.execute("window.dropMark = 'still here'")
        rect = self.driver.rect(self.driver.find("#lifecycle"))
        point = [str(int(rect["x"] + 20)), str(int(rect["y"] + 20))]

        def drop(*options):
            result = subprocess.run(["/usr/bin/python3", os.path.join(HERE, "xdnd_drop.py")] + list(options) +
                                    ["file://" + dropped] + point, capture_output=True, text=True, timeout=120,
                                    env=dict(os.environ, NO_AT_BRIDGE="1"))
            return result.stdout.strip(), result.stderr

        # The view answers that it takes nothing; the drop, sent anyway, changes nothing.
        answer, errors = drop()
        self.assertEqual(answer, "refused", errors)
        self.assertEqual(self.driver.url(), PAGE_URL)
        self.assertEqual(self.driver.execute("return document.title"), "VELTRANO")
        self.assertEqual(self.driver.execute("return window.dropMark"), "still here")
        # The exchange works on this display: a drop target over the same point takes the file.
        answer, errors = drop("--control")
        self.assertEqual(answer, "accepted", errors)

    def test_the_page_follows_the_zoom_factor(self):
        def zoom(percent):
            # The application's action stands in for the navigator, which posts the factor.
            subprocess.run(["gdbus", "call", "--session", "--dest", APPLICATION_ID, "--object-path",
                            "/" + APPLICATION_ID.replace(".", "/"), "--method", "org.gtk.Actions.Activate",
                            "zoom-factor", "[<'%s'>]" % percent, "{}"],
                           check=True, capture_output=True, timeout=60)

        def width():
            return self.driver.execute("return window.innerWidth")

        unzoomed = width()
        try:
            zoom("125")
            # The page zoom is 1.25: the page lays out 1.25 times fewer CSS pixels across the view.
            harness.wait_until(lambda: abs(width() * 1.25 - unzoomed) <= 2, what="the page zoomed to 125 %")
        finally:
            zoom("100")
            harness.wait_until(lambda: width() == unzoomed, what="the page back at 100 %")

    def test_only_text_messages_reach_the_core(self):
        # A number and an object are dropped by the view. Had either reached the core, it would have
        # been answered as unreadable (no service id) before the readable command that follows them:
        # the core answers in the order of the messages.
        self.driver.execute(
            "window.seen = []; const original = window.callWeb;"
            "window.callWeb = b => { try { const n = JSON.parse(veltranoBridge.base64ToUtf8(b));"
            " window.seen.push([n.serviceId, n.transactionId]); } catch (e) {} original(b); };")
        self.assertIsNone(self.driver.execute("return window.webkit.messageHandlers.other"))
        self.driver.execute(
            "const channel = window.webkit.messageHandlers.veltrano;"
            "channel.postMessage(42); channel.postMessage({a: 1});"
            "channel.postMessage(veltranoBridge.utf8ToBase64(JSON.stringify({serviceId: arguments[0], widgetId: 1,"
            " entityId: '', transactionId: 777, operation: 0})));", [LIFECYCLE])
        seen = harness.wait_until(lambda: (lambda log: log if any(t == 777 for _, t in log) else None)(
            self.driver.execute("return window.seen")), what="the readable command's answer")
        before = seen[:next(i for i, (_, t) in enumerate(seen) if t == 777)]
        self.assertEqual([entry for entry in before if entry[0] == ""], [])

    def test_the_screenshot_shows_the_page_and_its_panel_colour(self):
        from PIL import Image

        path = self.driver.screenshot(os.path.join(self.run_.artifacts, "system-page.png"))
        image = Image.open(path).convert("RGB")
        colours = image.getcolors(maxcolors=1 << 20)
        self.assertGreater(len(colours), 2, "the screenshot is blank")
        rect = self.driver.rect(self.driver.find("#lifecycle"))
        # A point inside the box, clear of its rounded corners and of the text.
        x = int(rect["x"] + rect["width"] - 12)
        y = int(rect["y"] + 12)
        self.assertEqual(image.getpixel((x, y)), PANEL_RGB)
        self.assertEqual(image.getpixel((2, image.height - 2)), BACKGROUND_RGB)

    def test_the_page_reaches_nothing_and_stays_where_it_is(self):
        listener = CountingListener()
        try:
            base = "http://127.0.0.1:%d" % listener.port
            # Each attempt is refused by the policy; the script returns once the page saw every refusal.
            script = """
                const base = arguments[0];
                const done = arguments[arguments.length - 1];
                const violations = [];
                document.addEventListener('securitypolicyviolation', e => violations.push(e.effectiveDirective));
                const attempts = [
                    fetch(base + '/fetch').then(() => 'fetched', () => 'refused'),
                    new Promise(resolve => {
                        const request = new XMLHttpRequest();
                        request.onload = () => resolve('loaded');
                        request.onerror = () => resolve('refused');
                        try { request.open('GET', base + '/xhr'); request.send(); } catch (e) { resolve('refused'); }
                    }),
                    new Promise(resolve => {
                        try {
                            const socket = new WebSocket(base.replace('http', 'ws') + '/socket');
                            socket.onopen = () => resolve('opened');
                            socket.onerror = () => resolve('refused');
                        } catch (e) { resolve('refused'); }
                    }),
                    new Promise(resolve => {
                        const image = new Image();
                        image.onload = () => resolve('loaded');
                        image.onerror = () => resolve('refused');
                        image.src = base + '/image.png';
                    }),
                    new Promise(resolve => {
                        const script = document.createElement('script');
                        script.onload = () => resolve('loaded');
                        script.onerror = () => resolve('refused');
                        script.src = base + '/script.js';
                        document.head.appendChild(script);
                    }),
                ];
                const frame = document.createElement('iframe');
                frame.src = base + '/frame';
                document.body.appendChild(frame);
                const inline = document.createElement('script');
                inline.textContent = 'window.inlineRan = true;';
                document.head.appendChild(inline);
                Promise.all(attempts).then(results => {
                    const wait = () => violations.length >= 7 ? done({results, violations, inline: !!window.inlineRan})
                                                               : setTimeout(wait, 20);
                    wait();
                });
            """
            outcome = self.driver.call("POST", self.driver.s("/execute/async"),
                                       {"script": script, "args": [base]})
            self.assertEqual(outcome["results"], ["refused"] * 5)
            self.assertFalse(outcome["inline"])
            self.assertTrue({"connect-src", "frame-src", "img-src", "script-src-elem"}.issubset(
                set(outcome["violations"])), outcome["violations"])
            # Navigations away and new windows are cancelled (and offered to the scene), never loaded.
            self.driver.execute("window.open(arguments[0] + '/window'); location.href = arguments[0] + '/away';",
                                [base])
            harness.wait_until(lambda: self.driver.execute("return document.readyState") == "complete",
                               what="the page after the navigation attempts")
            self.assertEqual(self.driver.url(), PAGE_URL)
            # A round trip through the core after the attempts: they had their chance to go out first.
            self.assertNotIn(self.text("#appState"), ("", "-"))
            self.assertEqual(listener.requests, [])
        finally:
            listener.close()


if __name__ == "__main__":
    unittest.main(verbosity=2)
