"""Another member of a window test's room: `veltrano-headless --core` in a HOME of its own beside the
run's, with the run's launch options and deployment file, driven by its command lines (page commands as
"svc BASE64", "nominate ROOM", "uri ...") and read from its printed lines ("core {...}" answers). It signs
in as the login's browser would: the program writes the login page's address, the member-ID service's
302 answer names the redirect, which goes back to the program. Nothing of the redirect is printed.

VELTRANO_GUI_HEADLESS names the program.
"""

import base64
import http.client
import json
import os
import shutil
import ssl
import subprocess
import urllib.parse

import harness

ACCOUNT = "C0595DA3-F028-4E34-9C9D-EAF82588C406"
STUDIO = "5021EF14-B2BC-41AE-B3E3-CA5478D41E05"


class CoreMember:
    """One `veltrano-headless --core` process of a run (stopped with the run's processes)."""

    def __init__(self, run, name, args=()):
        program = os.environ.get("VELTRANO_GUI_HEADLESS")
        if not program:
            raise AssertionError("VELTRANO_GUI_HEADLESS is not set")
        self.run = run
        self.name = name
        self.home = os.path.join(run.folder, name + "-home")
        settings = os.path.join(self.home, ".config", "Holzva", "VELTRANO")
        os.makedirs(settings)
        shutil.copy(os.path.join(run.settings, "option.json"), os.path.join(settings, "option.json"))
        os.chmod(os.path.join(settings, "option.json"), 0o600)
        environment = dict(os.environ)
        environment.update({"HOME": self.home, "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
                            "VELTRANO_DEPLOYMENT_FILE": run.deployment, "LANGUAGE": "en", "LC_ALL": "C.UTF-8",
                            # Apart from the window's program in shared memory.
                            "VELTRANO_SHM_PREFIX": "gui%d_%s_" % (os.getpid(), name)})
        self.out_path = os.path.join(run.artifacts, "%s-%s.out" % (run.name, name))
        self.err_path = os.path.join(run.artifacts, "%s-%s.err" % (run.name, name))
        self._out = open(self.out_path, "wb")
        self._err = open(self.err_path, "wb")
        self.process = run._spawn([program, "--core"] + list(args), stdin=subprocess.PIPE, stdout=self._out,
                                  stderr=self._err, env=environment)
        self._transaction = 1000
        self._logins = 0

    def send(self, line):
        self.process.stdin.write((line + "\n").encode("utf-8"))
        self.process.stdin.flush()

    def lines(self):
        with open(self.out_path, "rb") as f:
            return f.read().decode("utf-8", "replace").splitlines()

    def errors(self):
        with open(self.err_path, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def wait_for_line(self, line, what=None):
        def printed():
            if self.process.poll() is not None:
                raise AssertionError("%s ended (%s): %s" % (self.name, self.process.returncode, self.errors()[-2000:]))
            return line in self.lines()
        harness.wait_until(printed, what=what or "%s printing %r" % (self.name, line))

    def command(self, service, widget, operation, entity="", value=None, type_hint=None):
        """Sends one page command and returns its answer (the printed notification of its transaction)."""
        self._transaction += 1
        transaction = self._transaction
        command = {"serviceId": service, "widgetId": widget, "entityId": entity, "transactionId": transaction,
                   "operation": operation}
        if value is not None:
            command["value"] = value
        if type_hint is not None:
            command["typeHint"] = type_hint
        self.send("svc " + base64.b64encode(json.dumps(command).encode("utf-8")).decode("ascii"))

        def answered():
            for line in self.lines():
                if line.startswith("core {"):
                    try:
                        answer = json.loads(line[5:])
                    except ValueError:
                        continue
                    if answer.get("transactionId") == transaction:
                        return answer
            if self.process.poll() is not None:
                raise AssertionError("%s ended: %s" % (self.name, self.errors()[-2000:]))
            return None
        return harness.wait_until(answered, what="%s's answer to widget %d" % (self.name, widget))

    def log_in(self, user_id):
        """Signs in as `user_id` of the run's member-ID service (the country first, as the login page asks)."""
        self.wait_for_line("started")
        self.run.control("member-id/next-user", {"user_id": user_id, "new_user": False})
        self.command(ACCOUNT, 3, 2, value="JP")
        self._logins += 1
        file = os.path.join(self.home, "login-uri-%d" % self._logins)
        self.send("login-uri " + file)
        self.wait_for_line("login-uri written")
        with open(file) as f:
            authorize = urllib.parse.urlsplit(f.read().strip())
        connection = http.client.HTTPSConnection(authorize.hostname, authorize.port, timeout=60,
                                                 context=ssl.create_default_context(cafile=self.run.ca))
        try:
            connection.request("GET", authorize.path + "?" + authorize.query)
            answer = connection.getresponse()
            location = answer.getheader("Location") or ""
            answer.read()
        finally:
            connection.close()
        if answer.status != 302 or not location.startswith("veltrano2:login?"):
            raise AssertionError("the member-ID service answered %d without the redirect" % answer.status)
        self.send("uri " + location)
        self.wait_for_line("login loggedIn")
        self.wait_for_line("room client prepared")

    def enter(self, room_id):
        """Nominates the room and presses Enter through the Studio service: the answer's error code."""
        self.send("nominate " + room_id)
        self.wait_for_line("nominated " + room_id)
        answer = self.command(STUDIO, 1, 2)
        return (answer.get("error") or {}).get("code", 0)

    def quit(self):
        """Ends the program by its own command; its exit status."""
        if self.process.poll() is None:
            self.send("quit")
            try:
                self.process.wait(timeout=120)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self._out.close()
        self._err.close()
        return self.process.returncode
