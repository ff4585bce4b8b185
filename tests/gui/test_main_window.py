"""The main window as a person meets it, with real pointer, wheel and key input (xdotool under Xvfb):
Ctrl and the wheel over the window zoom the page through the core (the settings section reads the core's
factor and the screenshot shrinks with it), the corner button opens the zoom panel, over which the plain
wheel zooms, and Escape closes it, and a file dragged from another program is taken only while in a
session, arriving whole as a path.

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

HERE = os.path.dirname(os.path.abspath(__file__))
APPLICATION_ID = "com.holzva.veltrano"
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


def panel_run(image, y):
    """How many pixels of the row `y` have the page's panel colour."""
    return sum(1 for x in range(image.width) if image.getpixel((x, y)) == PANEL_RGB)


class MainWindow(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        program = os.environ.get("VELTRANO_GUI_PROGRAM")
        if not program:
            raise unittest.SkipTest("VELTRANO_GUI_PROGRAM is not set")
        cls.run_ = harness.Run("main-window")
        try:
            cls.driver = cls.run_.start(program, ["--standin-audio"])
            harness.wait_until(lambda: cls.zoom_text() not in ("", "-"), what="the settings section")
            ids = xdotool("search", "--onlyvisible", "--name", "^VELTRANO ").split()
            geometry = {}
            for line in xdotool("getwindowgeometry", "--shell", ids[0]).splitlines():
                key, _, value = line.partition("=")
                geometry[key] = int(value)
            cls.window = (geometry["X"], geometry["Y"], geometry["WIDTH"], geometry["HEIGHT"])
        except BaseException:
            cls.run_.stop()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.run_.stop()
        harness.assert_clean_end(cls.run_)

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
        # A plain wheel over the page does not zoom.
        xdotool("click", 5)
        try:
            self.wheel(5, 10, ctrl=True)
            self.assertEqual(self.zoom_text(), "80")
            harness.wait_until(lambda: panel_run(screenshot(os.path.join(self.run_.artifacts,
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
        uri = "file://" + urllib.parse.quote(path)
        x, y, width, height = self.window
        point = [str(x + width // 2), str(y + height // 2)]

        def drop():
            result = subprocess.run(["/usr/bin/python3", os.path.join(HERE, "xdnd_drop.py"), uri] + point,
                                    capture_output=True, text=True, timeout=120,
                                    env=dict(os.environ, NO_AT_BRIDGE="1"))
            return result.stdout.strip(), result.stderr

        def dropped():
            with open(self.run_.driver_log.name, errors="replace") as f:
                return [line.split("fileDropped ", 1)[1] for line in f.read().splitlines()
                        if line.startswith("veltrano: fileDropped ")]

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


if __name__ == "__main__":
    unittest.main()
