"""The main window as a person meets it, with real pointer, wheel and key input (xdotool under Xvfb):
Ctrl and the wheel over the window zoom the page through the core (the settings section reads the core's
factor and the screenshot shrinks with it), the corner button opens the zoom panel, over which the plain
wheel zooms, and Escape closes it, a file dragged from another program is taken only while in a
session, arriving whole as a path, the metronome and the chat, opened from the system page's toolbox
section, come up as windows of their own beside the main window, whose pin and dock buttons reach the
core (the program then ends with the metronome open), and, signed in, the window's presence reaches the
web service as "users/me/presence" (the presence intervals shortened through the deployment, so the
test waits on the requests, not on ten minutes).

One program start for the whole group. VELTRANO_GUI_PROGRAM names the program (the build's veltrano);
screenshots go to VELTRANO_GUI_ARTIFACTS.
"""

import os
import subprocess
import sys
import tempfile
import unittest
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import test_login_window  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
APPLICATION_ID = "com.holzva.veltrano"
METRONOME = "81C82FDD-42CC-4C17-ADE5-E5759D7F1607"
CHAT = "5371CF4B-719A-4C85-B056-938642B3F99D"
PANEL_RGB = (46, 111, 158)
BACKGROUND_RGB = (32, 37, 43)


def xdotool(*args):
    return subprocess.run(["xdotool"] + [str(a) for a in args], check=True, capture_output=True, text=True,
                          timeout=60).stdout


def screenshot(path):
    """The whole screen, the window's own controls included (the page's screenshot shows only the page)."""
    from PIL import Image

    subprocess.run(["import", "-window", "root", path], check=True, capture_output=True, timeout=60)
    return Image.open(path).convert("RGB")


def visible_windows(name):
    """The ids of the visible windows whose title is exactly `name` (none is an empty list)."""
    result = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^%s$" % name],
                            capture_output=True, text=True, timeout=60)
    return result.stdout.split()


def geometry_of(window_id):
    geometry = {}
    for line in xdotool("getwindowgeometry", "--shell", window_id).splitlines():
        key, _, value = line.partition("=")
        geometry[key] = int(value)
    return geometry["X"], geometry["Y"], geometry["WIDTH"], geometry["HEIGHT"]


def main_window_geometry():
    """(x, y, width, height) of the shown main window."""
    return geometry_of(xdotool("search", "--onlyvisible", "--name", "^VELTRANO ").split()[0])


def drop_file(path, point):
    """Drops the file `path` at the screen point (x, y) as a file manager would (xdnd_drop.py): its answer
    ("accepted" or "refused") and its error output."""
    uri = "file://" + urllib.parse.quote(path)
    result = subprocess.run(["/usr/bin/python3", os.path.join(HERE, "xdnd_drop.py"), uri] + [str(c) for c in point],
                            capture_output=True, text=True, timeout=120, env=dict(os.environ, NO_AT_BRIDGE="1"))
    return result.stdout.strip(), result.stderr


def dropped_files(run):
    """The paths the program reported as dropped (its automation prints each one), in order."""
    with open(run.driver_log.name, errors="replace") as f:
        return [line.split("fileDropped ", 1)[1] for line in f.read().splitlines()
                if line.startswith("veltrano: fileDropped ")]


def panel_run(image, y):
    """How many pixels of the row `y` have the page's panel colour."""
    return sum(1 for x in range(image.width) if image.getpixel((x, y)) == PANEL_RGB)


# The window reports every two seconds and signals presence at most every two seconds (ten minutes without
# the deployment's values); the core passes every signal on.
PRESENCE_DEPLOYMENT = {"presence_check_interval_s": "2", "presence_signal_interval_s": "2",
                       "activity_interval_ms": "1"}


class MainWindow(test_login_window.LoginGroup, unittest.TestCase):
    name = "main-window"

    @classmethod
    def _prepared(cls, prepare):
        environment = super()._prepared(prepare)
        with open(cls.run_.deployment) as f:
            deployment = harness.json.load(f)
        deployment.update(PRESENCE_DEPLOYMENT)
        with open(cls.run_.deployment, "w") as f:
            harness.json.dump(deployment, f)
        return environment

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        try:
            harness.wait_until(lambda: cls.zoom_text() not in ("", "-"), what="the settings section")
            cls.window = main_window_geometry()
        except BaseException:
            cls.run_.stop()
            raise

    @classmethod
    def zoom_text(cls):
        return cls.driver.text(cls.driver.find("#zoomFactorValue"))

    def action(self, name, text):
        subprocess.run(["gdbus", "call", "--session", "--dest", APPLICATION_ID, "--object-path",
                        "/" + APPLICATION_ID.replace(".", "/"), "--method", "org.gtk.Actions.Activate",
                        name, "[<'%s'>]" % text, "{}"], check=True, capture_output=True, timeout=60)

    def wheel(self, button, clicks, ctrl, at=None):
        x, y, width, height = self.window
        xdotool("mousemove", *(at or (x + width // 2, y + height // 2)))
        if ctrl:
            xdotool("keydown", "ctrl")
        try:
            for _ in range(clicks):
                before = self.zoom_text()
                xdotool("click", button)
                # One step at a time: each asks from the factor the core answered last.
                harness.wait_until(lambda: self.zoom_text() != before, what="the core's answer")
        finally:
            if ctrl:
                xdotool("keyup", "ctrl")

    def test_ctrl_and_the_wheel_zoom_the_page(self):
        self.assertEqual(self.zoom_text(), "100")
        rect = self.driver.rect(self.driver.find("#lifecycle"))
        row = int(rect["y"] + 12)
        shot_100 = screenshot(os.path.join(self.run_.artifacts, "main-window-zoom-100.png"))
        # Wheel up at 100 asks for 102; the core keeps 100 (the page reads it back unchanged).
        xdotool("mousemove", self.window[0] + self.window[2] // 2, self.window[1] + self.window[3] // 2)
        xdotool("keydown", "ctrl")
        xdotool("click", 4)
        xdotool("keyup", "ctrl")
        # A plain wheel over the page does not zoom (it scrolls the page, which is taller than the window:
        # the rows compare with the page back at its top).
        xdotool("click", 5)
        try:
            self.wheel(5, 10, ctrl=True)
            self.assertEqual(self.zoom_text(), "80")
            harness.wait_until(lambda: self.driver.execute("window.scrollTo(0, 0); return window.scrollY === 0;")
                               and panel_run(screenshot(os.path.join(self.run_.artifacts,
                                                                     "main-window-zoom-80.png")),
                                             self.window[1] + int(row * 0.8)) > 0,
                               what="the panel drawn at 80 %")
            shot_80 = screenshot(os.path.join(self.run_.artifacts, "main-window-zoom-80.png"))
            wide = panel_run(shot_100, self.window[1] + row)
            narrow = panel_run(shot_80, self.window[1] + int(row * 0.8))
            self.assertGreater(wide, 100, "the panel row at 100 %")
            self.assertAlmostEqual(narrow / wide, 0.8, delta=0.02)
        finally:
            self.wheel(4, 10, ctrl=True)
        self.assertEqual(self.zoom_text(), "100")

    def test_the_corner_button_opens_the_panel_and_escape_closes_it(self):
        x, y, width, height = self.window
        probe = (x + 12 + 150, y + height - 36 - 30)  # inside the panel, above the button

        def at_probe():
            return screenshot(os.path.join(self.run_.artifacts, "main-window-panel.png")).getpixel(probe)

        # Whatever the page's sections put in that corner, a plain patch of the page's background lies
        # under the panel (which GTK draws above the view), so only the panel changes the probe.
        self.driver.execute(
            "var patch = document.createElement('div');"
            "patch.style.cssText = 'position:fixed;left:0;bottom:0;width:600px;height:240px;"
            "background:rgb(%d,%d,%d);z-index:2147483647;pointer-events:none';"
            "document.body.appendChild(patch);" % BACKGROUND_RGB)
        harness.wait_until(lambda: at_probe() == BACKGROUND_RGB, what="closed: the page's patch shows there")
        xdotool("mousemove", x + 18, y + height - 18)
        xdotool("click", 1)
        harness.wait_until(lambda: at_probe() != BACKGROUND_RGB, what="the zoom panel")
        # Over the open panel the plain wheel zooms.
        xdotool("mousemove", *probe)
        self.wheel(5, 1, ctrl=False, at=probe)
        self.assertEqual(self.zoom_text(), "98")
        self.wheel(4, 1, ctrl=False, at=probe)
        self.assertEqual(self.zoom_text(), "100")
        # The panel's own buttons, 10 in from its ends (the panel starts 12 from the window's edge and is
        # 300 wide; the magnifiers are 18 across).
        for point, expected in (((x + 12 + 10 + 9, probe[1]), "98"), ((x + 12 + 300 - 10 - 9, probe[1]), "100")):
            before = self.zoom_text()
            xdotool("mousemove", *point)
            xdotool("click", 1)
            harness.wait_until(lambda: self.zoom_text() != before, what="the core's answer to a panel button")
            self.assertEqual(self.zoom_text(), expected)
        # The knob, at the slider's right end at 100, dragged toward the middle: the page zooms to the
        # integer the core stored, and the wheel brings it back.
        knob = (x + 12 + 300 - 10 - 18 - 5 - 10 - 8, probe[1])
        xdotool("mousemove", *knob)
        xdotool("mousedown", 1)
        for step in range(1, 11):
            xdotool("mousemove", knob[0] - 10 * step, knob[1])
        xdotool("mouseup", 1)
        harness.wait_until(lambda: self.zoom_text() not in ("100", "-"), what="the dragged zoom factor")
        dragged = int(self.zoom_text())
        self.assertTrue(60 < dragged < 100, dragged)
        for _ in range(25):  # a step at a time until the core holds 100 again
            if self.zoom_text() == "100":
                break
            self.wheel(4, 1, ctrl=False, at=probe)
        self.assertEqual(self.zoom_text(), "100")
        xdotool("key", "Escape")
        harness.wait_until(lambda: at_probe() == BACKGROUND_RGB, what="the panel closed")

    def test_the_settings_section_shows_what_the_core_holds_for_external_links(self):
        box = self.driver.find("#alertExternalLink")

        def state():
            return self.driver.execute("const box = document.getElementById('alertExternalLink');"
                                       "return [box.checked, parseInt(box.dataset.reads || '0', 10)]")

        harness.wait_until(lambda: state()[1] >= 1, what="the first read")
        first, reads = state()
        for expected in (not first, first):
            self.driver.click(box)
            # The page asks the core, then reads the value the core now holds.
            harness.wait_until(lambda: state()[1] > reads, what="the read after the change")
            checked, reads = state()
            self.assertEqual(checked, expected)

    def test_a_dropped_file_is_taken_only_in_a_session(self):
        folder = tempfile.mkdtemp(prefix="veltrano-drop-")
        path = os.path.join(folder, "take 1 #a\u00e9.wav")
        with open(path, "wb") as f:
            f.write(b"RIFF")
        x, y, width, height = self.window

        def drop():
            return drop_file(path, (x + width // 2, y + height // 2))

        def dropped():
            return dropped_files(self.run_)

        answer, errors = drop()
        self.assertEqual(answer, "refused", errors)
        self.action("session-state", "4")
        try:
            answer, errors = drop()
            self.assertEqual(answer, "accepted", errors)
            harness.wait_until(lambda: dropped(), what="fileDropped")
            self.assertEqual(dropped(), [path])
        finally:
            self.action("session-state", "0")
        answer, errors = drop()
        self.assertEqual(answer, "refused", errors)
        self.assertEqual(dropped(), [path])

    def tool_flags(self, tool):
        """The toolbox section's row of `tool`: [presented, pinned] as the core holds them, or None."""
        return self.driver.execute(
            "var e = document.querySelector(arguments[0]);"
            " return e ? [e.dataset.presented || '', e.dataset.pinned || ''] : null;", ["#tool-" + tool])

    def open_tool(self, tool, title):
        """Opens the tool from the toolbox section; its window's id and geometry once it is shown."""
        harness.wait_until(lambda: self.tool_flags(tool) == ["0", "0"], what="%s in the toolbox section" % title)
        self.driver.click(self.driver.find("#tool-%s .toolOpen" % tool))
        ids = harness.wait_until(lambda: visible_windows(title), what="the window of %s" % title)
        harness.wait_until(lambda: self.tool_flags(tool) == ["1", "0"], what="the presented flag of %s" % title)
        return ids[0]

    def test_tools_open_as_windows_of_their_own_and_pin_and_dock_reach_the_core(self):
        metronome = self.open_tool(METRONOME, "Metronome")
        # Nothing places windows under Xvfb: put the tool at the main window's right edge, as a person would.
        _, _, width, height = geometry_of(metronome)
        self.assertEqual((width, height), (380, 490), "the catalog's fixed size")
        main_x, main_y, main_width, _ = self.window
        target = (main_x + main_width - width - 40, main_y + 120)
        xdotool("windowmove", metronome, *target)
        x, y, width, height = harness.wait_until(
            lambda: (lambda g: g if g[:2] == target else None)(geometry_of(metronome)),
            what="the metronome's window moved")
        # The tool's page (its panel) inside the tool window, beside the main window's page.
        def panel_inside(image):
            return [px for px in range(x, x + width) if image.getpixel((px, y + height // 2)) == PANEL_RGB]

        shot = harness.wait_until(
            lambda: (lambda image: image if panel_inside(image) else None)(
                screenshot(os.path.join(self.run_.artifacts, "main-window-metronome.png"))),
            what="the metronome's page drawn in its window")
        self.assertGreater(min(panel_inside(shot)), x, "the panel lies inside the window, with a margin")
        self.assertGreater(panel_run(shot, y + height // 2), len(panel_inside(shot)), "the main page beside it")
        self.assertEqual(shot.getpixel((x + width - 8, y + height - 8)), BACKGROUND_RGB)

        # The pin button (the toolbar's last) asks the core, whose answer flips the window and the row.
        pin = (x + width - 17, y + 17)
        for expected in (["1", "1"], ["1", "0"]):
            xdotool("mousemove", *pin)
            xdotool("click", 1)
            harness.wait_until(lambda: self.tool_flags(METRONOME) == expected, what="pinned %s" % expected[1])

        # The chat floats: its dock button (left of the pin) stops that, and the core's answer closes it.
        chat = self.open_tool(CHAT, "Chat")
        xdotool("windowmove", chat, main_x + main_width // 2, main_y + 120)
        x, y, width, _ = harness.wait_until(
            lambda: (lambda g: g if g[0] == main_x + main_width // 2 else None)(geometry_of(chat)),
            what="the chat's window moved")
        screenshot(os.path.join(self.run_.artifacts, "main-window-tools.png"))
        xdotool("mousemove", x + width - 17 - 34, y + 17)
        xdotool("click", 1)
        harness.wait_until(lambda: not visible_windows("Chat"), what="the chat's window closed")
        harness.wait_until(lambda: self.tool_flags(CHAT) == ["0", "0"], what="the chat no longer presented")
        self.assertTrue(visible_windows("Metronome"), "the metronome stays open until the program ends")

    def presences(self):
        return [r for r in self.run_.control("requests")["requests"]
                if r["method"] == "POST" and r["path"] == "/users/me/presence"]

    def test_window_presence_reaches_the_web_service_once_signed_in(self):
        # Last of the group (by name): the sign-in changes the page the other steps look at.
        self.assertEqual(self.presences(), [], "nothing is sent before the sign-in")
        self.click_sign_in()
        harness.wait_until(lambda: self.text("#signInState") == "yes", what="signed in")
        harness.wait_until(lambda: not test_login_window.login_windows(), what="the login window closed")
        # The tools' step left the focus with its windows (nothing hands it back under Xvfb): the person
        # comes back to the main window, as its presence counts only while it is the active one.
        xdotool("windowfocus", "--sync", xdotool("search", "--onlyvisible", "--name", "^VELTRANO ").split()[0])
        # The sign-in signals presence once itself; every later one comes from the active window, at
        # its activation and then each time the window reports itself active after the interval.
        harness.wait_until(lambda: len(self.presences()) >= 3, what="the window's presence at the service")
        for request in self.presences():
            authorization = [h for h in request["headers"] if h.lower().startswith("authorization:")]
            self.assertEqual(len(authorization), 1, request["headers"])
            self.assertRegex(authorization[0], r"<token \d+>", "signed with an issued token")
            self.assertEqual(request["body"], "")


if __name__ == "__main__":
    unittest.main()
