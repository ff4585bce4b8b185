"""Signing in as a person does: "Sign in" on the system page opens the login window, the member-ID
service's redirect to "veltrano2:login?code=...&state=..." reaches the core once, the window closes and
the page shows the person signed in; a service whose certificate no trusted CA signed leaves the window
showing the failure, nothing sent, and a second request while it is open brings up the same window.

One program start per group. VELTRANO_GUI_PROGRAM names the program; screenshots go to
VELTRANO_GUI_ARTIFACTS.
"""

import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

CLIENT = {"api_client_id_prod": "gui-client", "api_client_secret_prod": "gui-s3cret"}
LOGIN_TITLE = "Sign in"
ACCOUNT = "C0595DA3-F028-4E34-9C9D-EAF82588C406"


def login_windows():
    """The X windows titled like the login window (xwininfo lists every top-level window and its title)."""
    tree = subprocess.run(["xwininfo", "-root", "-tree"], check=True, capture_output=True, text=True).stdout
    return [line for line in tree.splitlines() if '"%s"' % LOGIN_TITLE in line]


def screen_shot(run, name):
    path = os.path.join(run.artifacts, name)
    subprocess.run(["import", "-window", "root", path], check=True)
    return path


class LoginGroup:
    """The shared start and end of a group; `trust_other_ca` makes the service's certificate untrusted,
    `room_service` runs the local room service beside the web services."""

    trust_other_ca = False
    room_service = False
    name = "login"
    # The program's options after "--automation".
    @classmethod
    def setUpClass(cls):
        program = os.environ.get("VELTRANO_GUI_PROGRAM")
        if not program:
            raise unittest.SkipTest("VELTRANO_GUI_PROGRAM is not set")
        extra = dict(CLIENT)
        cls.run_ = harness.Run(cls.name, deployment_extra=extra, trust_other_ca=cls.trust_other_ca,
                               room_service=cls.room_service)
        try:
            environment = cls.run_.prepare
            cls.run_.prepare = lambda: cls._prepared(environment)
            cls.driver = cls.run_.start(program, cls.program_arguments())
            harness.wait_until(lambda: cls.text("#signInState") in ("yes", "no"), what="the sign-in section")
            # The member-ID service of a country signs in: the person's country first (Account service).
            cls.driver.execute("veltranoBridge.send({serviceId: arguments[0], widgetId: 3, operation: 2, value: 'JP'})"
                               ".then(a => { window.countryAnswer = a.error ? a.error.code : 0; });", [ACCOUNT])
            harness.wait_until(lambda: cls.driver.execute("return window.countryAnswer") is not None,
                               what="the country set")
        except BaseException:
            cls.run_.stop()
            raise

    @classmethod
    def program_arguments(cls):
        """The program's options beside --automation; the run folder exists when they are asked for."""
        return ["--standin-audio"]

    @classmethod
    def _prepared(cls, prepare):
        environment = prepare()
        with open(cls.run_.deployment) as f:
            deployment = harness.json.load(f)
        deployment["web_api_default_base_uri"] = cls.run_.api
        with open(cls.run_.deployment, "w") as f:
            harness.json.dump(deployment, f)
        cls.run_.control("member-id/deployment", {"path": cls.run_.deployment})
        cls.run_.control("member-id/next-user", {"user_id": "gui-user", "new_user": False})
        return environment

    @classmethod
    def tearDownClass(cls):
        cls.run_.stop()
        # Login and redirect addresses carry codes: the program's output shows neither.
        harness.assert_clean_end(cls.run_, ("code=", "state="))

    @classmethod
    def text(cls, css):
        return cls.driver.text(cls.driver.find(css, timeout_s=10), timeout_s=10)

    def exchanges(self):
        return self.run_.control("member-id/stats")["counts"].get("code", 0)

    def click_sign_in(self):
        button = self.driver.find("#signInButton")
        before = int(self.driver.execute("return document.getElementById('signInButton').dataset.requests || '0'"))
        self.driver.click(button)
        harness.wait_until(lambda: int(self.driver.execute(
            "return document.getElementById('signInButton').dataset.requests || '0'")) > before,
            what="the Navigation service's answer")
        self.assertEqual(self.driver.execute("return document.getElementById('signInButton').dataset.answer"), "0")


class SignIn(LoginGroup, unittest.TestCase):
    name = "login"

    def test_sign_in_reaches_the_core_once_and_the_page_shows_it(self):
        self.assertEqual(self.text("#signInState"), "no")
        self.assertEqual(self.exchanges(), 0)
        self.click_sign_in()
        harness.wait_until(lambda: self.text("#signInState") == "yes", what="signed in")
        self.assertEqual(self.exchanges(), 1, "the redirect reached the core exactly once")
        harness.wait_until(lambda: not login_windows(), what="the login window closed")
        self.driver.screenshot(os.path.join(self.run_.artifacts, "login-signed-in.png"))
        self.assertEqual(self.driver.execute("return document.getElementById('signInButton').disabled"), True)


class UntrustedService(LoginGroup, unittest.TestCase):
    name = "login-untrusted"
    trust_other_ca = True

    def test_a_certificate_of_another_ca_shows_the_failure_and_sends_nothing(self):
        self.click_sign_in()
        harness.wait_until(lambda: len(login_windows()) == 1, what="the login window")
        screen_shot(self.run_, "login-window-untrusted.png")
        # A second request while the window is open brings up the same window.
        self.click_sign_in()
        self.assertEqual(len(login_windows()), 1)
        self.assertEqual(self.exchanges(), 0)
        self.assertEqual(self.text("#signInState"), "no")


if __name__ == "__main__":
    unittest.main()
