"""The application as a person meets it, in one program start: signed in, a join link opened with
`gio open` (through the built veltrano2.desktop in a private data folder) reaches the running program,
whose second process only hands the link over, and the reception dialog shows the linked room; signing
out restarts the shell, and the page loads again over the new core, signed out, its toolbox section
still opening tools; closing the main window (the window manager's close request) with the metronome and
the chat open in windows of their own ends the program with exit status 0 and no sanitizer report, and
the next start shows the main window at the content size it closed with. The link's password reaches no
output.

VELTRANO_GUI_PROGRAM names the program, VELTRANO_GUI_DESKTOP_FILE the built desktop entry.
"""

import base64
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import test_login_window  # noqa: E402
import test_main_window  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
PASSWORD = "link-pw-never-logged-4K"
GROUP_NAME = "Linked room"
# A content size of the main window unlike its default (the screen's), kept from one run to the next.
KEPT_SIZE = (1100, 700)


def join_link():
    body = "joingroup?room_id=r-linked&groupname=Linked+room&password=%s&mode=0" % PASSWORD
    return "veltrano2:" + base64.b64encode(body.encode("utf-8")).decode("ascii")


class Application(test_login_window.LoginGroup, unittest.TestCase):
    name = "application"

    @classmethod
    def setUpClass(cls):
        desktop = os.environ.get("VELTRANO_GUI_DESKTOP_FILE")
        if not desktop or not os.environ.get("VELTRANO_GUI_PROGRAM"):
            raise unittest.SkipTest("VELTRANO_GUI_PROGRAM or VELTRANO_GUI_DESKTOP_FILE is not set")
        if shutil.which("update-desktop-database") is None:
            raise unittest.SkipTest("desktop-file-utils is not installed (scripts/setup)")
        # The program runs through a wrapper that writes its exit status for the last check.
        cls.data = tempfile.mkdtemp(prefix="veltrano-gui-links-")
        cls.status_file = os.path.join(cls.data, "status")
        cls.real_program = os.environ["VELTRANO_GUI_PROGRAM"]
        os.environ["VELTRANO_GUI_PROGRAM"] = os.path.join(HERE, "exit_status.sh")
        try:
            super().setUpClass()
        finally:
            os.environ["VELTRANO_GUI_PROGRAM"] = cls.real_program
        # The links' handler: only our desktop entry, in a data folder of its own.
        applications = os.path.join(cls.data, "share", "applications")
        os.makedirs(applications)
        os.makedirs(os.path.join(cls.data, "none"))
        os.makedirs(os.path.join(cls.data, "config"))
        shutil.copy(desktop, applications)
        subprocess.run(["desktop-file-validate", os.path.join(applications, "veltrano2.desktop")], check=True)
        subprocess.run(["update-desktop-database", applications], check=True)
        with open(os.path.join(cls.data, "config", "mimeapps.list"), "w") as f:
            f.write("[Default Applications]\nx-scheme-handler/veltrano2=veltrano2.desktop\n")

    @classmethod
    def _prepared(cls, prepare):
        environment = super()._prepared(prepare)
        environment.update({"VELTRANO_GUI_WRAPPED": cls.real_program, "VELTRANO_GUI_STATUS_FILE": cls.status_file})
        cls.environment = environment
        return environment

    @classmethod
    def tearDownClass(cls):
        try:
            cls.run_.stop()
            harness.assert_clean_end(cls.run_, ("code=", "state=", PASSWORD))
        finally:
            shutil.rmtree(cls.data, ignore_errors=True)

    def gio_open(self, uri):
        environment = dict(os.environ, XDG_DATA_HOME=os.path.join(self.data, "share"),
                           XDG_DATA_DIRS=os.path.join(self.data, "none"),
                           XDG_CONFIG_HOME=os.path.join(self.data, "config"),
                           XDG_CONFIG_DIRS=os.path.join(self.data, "none"), NO_AT_BRIDGE="1")
        environment.pop("XDG_CURRENT_DESKTOP", None)
        subprocess.run(["gio", "open", uri], check=True, env=environment, timeout=60,
                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)

    def reception_shown(self):
        return self.driver.execute("return document.getElementById('receptionDialog').hidden") is False

    def test_links_sign_out_and_close(self):
        self.click_sign_in()
        harness.wait_until(lambda: self.text("#signInState") == "yes", what="signed in")

        # A join link from the desktop reaches the running program: the reception shows the room.
        self.assertFalse(self.reception_shown())
        self.gio_open(join_link())
        harness.wait_until(self.reception_shown, what="the reception dialog of the linked room")
        harness.wait_until(lambda: self.text("#receptionRoom") == GROUP_NAME, what="the linked room's name")
        self.driver.execute("document.getElementById('receptionDialog').scrollIntoView();")
        self.driver.screenshot(os.path.join(self.run_.artifacts, "application-join-link.png"))
        self.driver.click(self.driver.find("#receptionCancel"))
        harness.wait_until(lambda: not self.reception_shown(), what="the dialog closed")

        # Signing out restarts the shell: the page loads again (its marker is gone), signed out.
        self.driver.execute("window.beforeSignOut = true;")
        self.driver.click(self.driver.find("#signOutButton"))
        harness.wait_until(lambda: self.driver.execute("return window.beforeSignOut === undefined"),
                           what="the page loaded again")
        harness.wait_until(lambda: self.text("#signInState") == "no", what="signed out after the restart")

        # The restarted shell's toolbox opens tools in windows of their own.
        for tool, title in ((test_main_window.METRONOME, "Metronome"), (test_main_window.CHAT, "Chat")):
            self.driver.click(self.driver.find("#tool-%s .toolOpen" % tool))
            harness.wait_until(lambda: test_main_window.visible_windows(title), what="the window of %s" % title)

        # Resized, then closed by the window manager's close request with both tools open: exit status 0.
        main = self.main_window()
        test_main_window.xdotool("windowsize", main, *KEPT_SIZE)
        harness.wait_until(lambda: test_main_window.geometry_of(main)[2:] == KEPT_SIZE, what="the window resized")
        subprocess.run(["/usr/bin/python3", os.path.join(HERE, "close_window.py"), main], check=True, timeout=60)
        def status():
            if not os.path.exists(self.status_file):
                return None
            with open(self.status_file) as f:
                return f.read().strip()
        harness.wait_until(status, what="the program's end")
        self.assertEqual(status(), "0")

        # The next start shows the main window at the content size it closed with.
        log_path = os.path.join(self.run_.artifacts, "application-second-start.log")
        with open(log_path, "wb") as log:
            program = subprocess.Popen([self.real_program], env=self.environment, stdout=log,
                                       stderr=subprocess.STDOUT)
            try:
                main = harness.wait_until(self.main_window, what="the main window of the second start")
                harness.wait_until(lambda: test_main_window.geometry_of(main)[2:] == KEPT_SIZE,
                                   what="the kept content size")
                subprocess.run(["/usr/bin/python3", os.path.join(HERE, "close_window.py"), main], check=True,
                               timeout=60)
                self.assertEqual(program.wait(timeout=90), 0)
            finally:
                if program.poll() is None:
                    program.kill()
                    program.wait()
        with open(log_path, errors="replace") as f:
            output = f.read()
        for mark in ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:"):
            self.assertNotIn(mark, output, log_path)

    def main_window(self):
        """The main window's id once exactly one is shown, else None."""
        ids = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^VELTRANO "], capture_output=True,
                             text=True, timeout=60).stdout.split()
        return ids[0] if len(ids) == 1 else None


if __name__ == "__main__":
    unittest.main()
