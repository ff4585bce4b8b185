"""The studio's chat and a room connection as people use them, three programs at once: the window (A,
signed in, in room R1 through the lobby) and two headless cores (B and C in room R2, driven through their
`svc` command as their pages would). B invites R1 and A's page shows the invitation, which A declines;
A invites R2 from the page, B accepts, and each bridge sees the other room as its linked console. A line
typed in the window reaches B from the link room and C as a line of the linked room; C's reply appears
once in the window, and A's own line once. While the rooms are linked, A's output holds B's tone and
B's holds A's. A leaves the connection and the linked console goes. Screenshots of the invitation and of
the chat panel are checked.

One program start for the group. VELTRANO_GUI_PROGRAM names the program, VELTRANO_GUI_HEADLESS the
headless core and VELTRANO_GUI_RENDEZVOUS the rendezvous stand-in that connects the members' sound;
screenshots go to VELTRANO_GUI_ARTIFACTS.
"""

import base64
import json
import os
import shutil
import ssl
import subprocess
import sys
import time
import unittest
import urllib.error
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import test_signed_in_page  # noqa: E402

ACCOUNT = "C0595DA3-F028-4E34-9C9D-EAF82588C406"
STUDIO = "5021EF14-B2BC-41AE-B3E3-CA5478D41E05"
SANITIZER_MARKS = ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:")
OWNER = {"userId": "owner", "nickname": "Owner", "avatar": {"type": "url", "url": "https://a/p.png"},
         "lastPlayedPart": {"part": "bass"}, "isBeginner": False, "idProvider": "hvid-jp"}
R1 = {"roomId": "room-one", "name": "Room one", "description": "", "roomPurpose": "", "roomPublishType": "public",
      "needPasswd": False, "roomStatus": "online", "isTestRoom": False, "tags": ["rock"], "customTags": [],
      "ownerUser": OWNER, "members": [OWNER], "maxMemberCount": 6}
CONSOLE = "738AB7F6-13A2-4526-9111-00D78BCE733D"
RENDEZVOUS_NAME = "rendezvous.test"
A_TONE_HZ = 440.0
B_TONE_HZ = 1000.0
# A partner's sound fades in over a few seconds once it arrives; a take this long holds it.
TAKE_S = 6.0
SOUND_OPTIONS = ["--standin-audio", "--resolve", RENDEZVOUS_NAME + "=127.0.0.1", "--local-network-only"]
ROOM_EDITOR = "53206180-4F08-45BF-AA04-98220F33A30C"


def own_room(room_id, name):
    """A room as the web service lists the person's own rooms."""
    return {"roomId": room_id, "name": name, "description": "", "roomPurpose": "", "roomPublishType": "public",
            "needPasswd": False, "roomStatus": "offline", "isTestRoom": False, "tags": [], "customTags": [],
            "ownerUser": {}, "members": [], "maxMemberCount": 6}


TAGS = {"tags": [{"key": "rock", "dictionary": {"en": "Rock"}}]}
LINE_A = "Hello R2 <i>from</i> A & co"
LINE_C = "C answers <b>back</b>"


class NoRedirect(urllib.request.HTTPRedirectHandler):
    def redirect_request(self, *args, **kwargs):
        return None


class Member:
    """One `veltrano-headless --core` beside the window, in its own home, on its own loopback address."""

    def __init__(self, run, name, address, sound_options):
        self.run = run
        self.name = name
        home = os.path.join(run.folder, "home-" + name)
        settings = os.path.join(home, ".config", "Holzva", "VELTRANO")
        os.makedirs(settings)
        shutil.copy(os.path.join(run.settings, "option.json"), settings)
        environment = dict(os.environ)
        environment.update({"HOME": home, "XDG_CONFIG_HOME": os.path.join(home, ".config"),
                            "VELTRANO_DEPLOYMENT_FILE": run.deployment, "LANGUAGE": "en", "LC_ALL": "C.UTF-8",
                            "VELTRANO_SHM_PREFIX": "gui%d_%s_" % (os.getpid(), name)})
        self.out_path = os.path.join(run.artifacts, "studio-chat-%s.out" % name)
        self.err_path = os.path.join(run.artifacts, "studio-chat-%s.err" % name)
        self.out = open(self.out_path, "wb")
        self.err = open(self.err_path, "wb")
        self.process = run._spawn([os.environ["VELTRANO_GUI_HEADLESS"], "--core", "--local-address", address] +
                                  sound_options, stdin=subprocess.PIPE, stdout=self.out, stderr=self.err,
                                  env=environment)
        self.transaction = 1000

    def send(self, line):
        self.process.stdin.write((line + "\n").encode("utf-8"))
        self.process.stdin.flush()

    def lines(self):
        with open(self.out_path, errors="replace") as f:
            return f.read().splitlines()

    def wait_line(self, line, prefix=False):
        return harness.wait_until(lambda: any(one == line or (prefix and one.startswith(line))
                                              for one in self.lines()), what="%s printing %r" % (self.name, line))

    def ask(self, service, widget, entity="", operation=0, value=None):
        """One page command through `svc`; the core's answer."""
        self.transaction += 1
        command = {"serviceId": service, "widgetId": widget, "entityId": entity, "transactionId": self.transaction,
                   "operation": operation}
        if value is not None:
            command.update({"typeHint": 4, "value": value})
        self.send("svc " + base64.b64encode(json.dumps(command).encode("utf-8")).decode("ascii"))
        transaction = self.transaction

        def answer():
            for line in self.lines():
                if line.startswith("core {"):
                    parsed = json.loads(line[5:])
                    if parsed.get("transactionId") == transaction:
                        return parsed
            return None
        return harness.wait_until(answer, what="%s's answer to widget %d" % (self.name, widget))

    def studio(self, widget, entity=""):
        return self.ask(STUDIO, widget, entity).get("value")

    def log_in(self, user_id):
        self.run.control("member-id/next-user", {"user_id": user_id, "new_user": False})
        self.ask(ACCOUNT, 3, operation=2, value="JP")
        uri_file = os.path.join(self.run.folder, "login-uri-" + self.name)
        self.send("login-uri " + uri_file)
        self.wait_line("login-uri written")
        with open(uri_file) as f:
            authorize = f.read().strip()
        opener = urllib.request.build_opener(
            NoRedirect, urllib.request.HTTPSHandler(context=ssl.create_default_context(cafile=self.run.ca)))
        try:
            opener.open(authorize, timeout=30)
            raise AssertionError("the member-ID service did not redirect")
        except urllib.error.HTTPError as redirect:
            location = redirect.headers["Location"]
        self.send("uri " + location)
        self.wait_line("login loggedIn")
        self.wait_line("room client prepared")

    def enter(self, room_id):
        self.send("nominate " + room_id)
        self.wait_line("nominated " + room_id)
        answer = self.ask(STUDIO, 1, operation=2)
        if answer.get("error", {}).get("code", 0) != 0:
            raise AssertionError("%s could not enter %s: %s" % (self.name, room_id, answer))

    def chat(self):
        """The chat list as "message|mine|linked" lines."""
        value = self.studio(26)
        messages = json.loads(value)["messages"] if value else []
        return ["%s|%s|%s" % (m["message"], "mine" if m["isMyMessage"] else "theirs",
                              "linked" if m["isRoomConnection"] else "room") for m in messages]

    def client_of(self, user_id):
        """The client id of `user_id`'s console in this member's studio, waited for."""
        def found():
            for client in self.studio(8) or []:
                if self.studio(12, client) == user_id:
                    return client
            return None
        return harness.wait_until(found, what="%s seeing %s's console" % (self.name, user_id))

    def quit(self):
        if self.process.poll() is None:
            self.send("quit")
            try:
                self.process.wait(timeout=120)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.out.close()
        self.err.close()
        with open(self.err_path, errors="replace") as f:
            errors = f.read()
        for mark in SANITIZER_MARKS:
            if mark in errors:
                raise AssertionError("%s's output holds %r (see %s)" % (self.name, mark, self.err_path))
        return self.process.returncode


class StudioChat(test_signed_in_page.SignedInGroup, unittest.TestCase):
    name = "studio-chat"
    members = []

    @classmethod
    def program_arguments(cls):
        cls.a_wav = os.path.join(cls.run_.folder, "a.wav")
        return SOUND_OPTIONS + ["--local-address", "127.0.0.21", "--standin-tone", str(A_TONE_HZ),
                                "--standin-output", cls.a_wav]

    @classmethod
    def setUpClass(cls):
        for variable in ("VELTRANO_GUI_HEADLESS", "VELTRANO_GUI_RENDEZVOUS"):
            if not os.environ.get(variable):
                raise unittest.SkipTest("%s is not set" % variable)
        super().setUpClass()
        try:
            cls.b_wav = os.path.join(cls.run_.folder, "b.wav")
            cls.b = Member(cls.run_, "b", "127.0.0.22",
                           SOUND_OPTIONS + ["--standin-tone", str(B_TONE_HZ), "--standin-output", cls.b_wav])
            cls.c = Member(cls.run_, "c", "127.0.0.23", SOUND_OPTIONS)
            cls.members = [cls.b, cls.c]
        except BaseException:
            cls.run_.stop()
            raise

    @classmethod
    def start_rendezvous(cls):
        """The rendezvous stand-in under a certificate of the run's CA; the room service hands it out."""
        ca = os.path.dirname(cls.run_.ca)

        def openssl(*args):
            subprocess.run(["openssl"] + list(args), check=True, cwd=ca, stdout=subprocess.DEVNULL,
                           stderr=subprocess.PIPE)
        openssl("req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=" + RENDEZVOUS_NAME, "-keyout",
                "rendezvous.key", "-out", "rendezvous.csr")
        with open(os.path.join(ca, "rendezvous.cnf"), "w") as f:
            f.write("subjectAltName=DNS:%s,IP:127.0.0.1\nbasicConstraints=CA:FALSE\n" % RENDEZVOUS_NAME)
        openssl("x509", "-req", "-in", "rendezvous.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
                "-days", "2", "-extfile", "rendezvous.cnf", "-out", "rendezvous.pem")
        process = cls.run_._spawn([os.environ["VELTRANO_GUI_RENDEZVOUS"], "--cert", os.path.join(ca, "rendezvous.pem"),
                                   "--key", os.path.join(ca, "rendezvous.key"), "--address", "127.0.0.1", "--port",
                                   "0", "--knob", "auto_introduce=1", "--stdin", "0"], stdout=subprocess.PIPE)
        port = int(process.stdout.readline().decode("utf-8").split()[1])
        cls.run_.room_control("config", {"ticketServerUrl": "nsgm://%s:%d" % (RENDEZVOUS_NAME, port)})

    @classmethod
    def _prepared(cls, prepare):
        environment = super()._prepared(prepare)
        cls.start_rendezvous()
        # Only a room's owner links it to another room or accepts a link: A owns room one, B room two. The
        # web service lists each as its owner's when that one signs in.
        cls.run_.control("my-rooms", {"rooms": [own_room("room-one", "Room one")]})
        for room_id, name, owner in (("room-one", "Room one", "gui-user"), ("room-two", "Room two", "user-b")):
            cls.run_.room_control("addRoom", {"roomId": room_id, "name": name, "ownerUserId": owner,
                                              "maxMemberCount": 6})
        for path, body in (("rooms/online", {"rooms": [R1]}), ("system/catalog/roomTags", TAGS)):
            cls.run_.control("answer", {"path": path, "status": 200, "body": json.dumps(body), "count": 20})
        return environment

    @classmethod
    def tearDownClass(cls):
        codes = {member.name: member.quit() for member in cls.members}
        super().tearDownClass()
        if any(code != 0 for code in codes.values()):
            raise AssertionError("a member did not end cleanly: %s" % codes)
        if getattr(cls, "linked_take", False):
            # Only the link between the two rooms carries each one's tone to the other.
            heard = {"B's tone at A": harness.tone_level(cls.a_wav, B_TONE_HZ),
                     "A's tone at B": harness.tone_level(cls.b_wav, A_TONE_HZ)}
            print("[ measured ] %s" % ", ".join("%s %.1f dBFS" % item for item in heard.items()))
            quiet = [what for what, level in heard.items() if level < -45.0]
            if quiet:
                raise AssertionError("not heard across the link: %s" % quiet)

    def page_chat(self):
        return self.js("return Array.from(document.querySelectorAll('#chatList li')).map(e => "
                       "e.querySelector('.chatText').textContent + '|' + (e.classList.contains('mine') ? 'mine' : "
                       "'theirs') + '|' + (e.classList.contains('linked') ? 'linked' : 'room'))")

    def invitation_links(self):
        return self.js("return Array.from(document.querySelectorAll('#chatInvitations li')).map(e => e.dataset.link)")

    def console_meter(self, client):
        """The level meter of `client`'s console in the window's studio (Console service widget 4)."""
        return self.driver.call("POST", self.driver.s("/execute/async"), {
            "script": "const done = arguments[arguments.length - 1]; veltranoBridge.send({serviceId: arguments[0], "
                      "widgetId: 4, entityId: arguments[1], operation: 0}).then(a => done(a.value));",
            "args": [CONSOLE, client]})

    def linked_console(self):
        return self.js("return document.getElementById('chatLinkedConsole').dataset.client || ''")

    def enter_room_one(self):
        """A person's road in: the lobby's room, the reception dialog, Enter."""
        self.driver.click(self.driver.find("#lobbyOnlineList li[data-id='room-one'] .roomName"))
        harness.wait_until(lambda: self.js("return document.getElementById('receptionDialog').hidden") is False and
                           self.js("return document.getElementById('receptionEnter').disabled") is False,
                           what="the reception dialog ready to enter")
        self.driver.click(self.driver.find("#receptionEnter"))
        harness.wait_until(lambda: [m["userId"] for m in self.run_.room_control(
            "room", {"roomId": "room-one"})["room"]["members"]] == ["gui-user"], what="A in room one")

    def test_invitations_chat_across_linked_rooms_and_leaving_the_connection(self):
        self.run_.control("my-rooms", {"rooms": []})
        self.c.log_in("user-c")
        self.run_.control("my-rooms", {"rooms": [own_room("room-two", "Room two")]})
        self.b.log_in("user-b")
        self.b.ask(ROOM_EDITOR, 1, operation=2)
        harness.wait_until(lambda: "room-two" in (self.b.ask(ROOM_EDITOR, 2).get("value") or ""),
                           what="room two among B's own rooms")
        self.b.enter("room-two")
        self.c.enter("room-two")
        self.assertTrue(self.b.client_of("user-c"))
        self.assertTrue(self.c.client_of("user-b"))
        harness.wait_until(lambda: self.shown_room_one(), what="room one in the lobby")
        self.enter_room_one()

        # B invites room one: the window shows the invitation, and Decline removes it.
        self.b.ask(STUDIO, 19, "room-one", operation=2)
        invitation = harness.wait_until(lambda: self.invitation_links(), what="the invitation on A's page")
        self.assertEqual(len(invitation), 1)
        self.assertIn("room-two", self.js("return document.querySelector('#chatInvitations .chatInviter')"
                                          ".textContent"))
        self.check_panel_screenshot("studio-chat-invitation.png", "studioChat",
                                    ("#chatInvitations li .chatInviter", "#chatInvitations .chatAccept"))
        self.driver.click(self.driver.find("#chatInvitations .chatDecline"))
        harness.wait_until(lambda: self.invitation_links() == [], what="the invitation declined")
        harness.wait_until(lambda: self.b.studio(23), what="B in its link room")
        self.b.ask(STUDIO, 24, operation=2)
        harness.wait_until(lambda: self.b.studio(23) == "", what="B out of its link room")

        # A invites room two from the page; B accepts the invitation it received.
        self.type_into("#chatInviteRoom", "room-two")
        self.driver.click(self.driver.find("#chatInvite"))
        link = harness.wait_until(lambda: (lambda held: held[0]["linkRoomId"] if held else None)(
            json.loads(self.b.studio(18))["invitations"]), what="B's invitation")
        harness.wait_until(lambda: self.text("#chatConnection") == link, what="A in the link room")
        self.b.ask(STUDIO, 21, link, operation=2)
        self.assertEqual(json.loads(self.b.studio(18))["invitations"], [])
        # Each bridge sees the other as the linked room's console.
        a_client = harness.wait_until(lambda: self.linked_console(), what="B's console on A's page")
        self.assertEqual(a_client, self.b.client_of("user-b"))
        b_sees = self.b.client_of("gui-user")
        self.assertIs(self.b.studio(17, b_sees), True)
        # Each bridge's meter shows the other's sound arriving; then the link carries a take.
        harness.wait_until(lambda: (self.b.ask(CONSOLE, 4, b_sees).get("value") or 0) > 0, what="A's sound at B")
        harness.wait_until(lambda: (self.console_meter(a_client) or 0) > 0, what="B's sound at A")
        time.sleep(TAKE_S)
        type(self).linked_take = True

        # A types a line: B shows it from the link room, C as a line of the linked room.
        self.type_into("#chatInput", LINE_A)
        self.driver.click(self.driver.find("#chatSend"))
        harness.wait_until(lambda: self.b.chat() == [LINE_A + "|theirs|linked"], what="A's line at B")
        harness.wait_until(lambda: self.c.chat() == [LINE_A + "|theirs|linked"], what="A's line at C")
        # C's reply reaches the window once; A's own line is there once, as A's.
        self.c.ask(STUDIO, 25, operation=2, value=LINE_C)
        harness.wait_until(lambda: self.page_chat() == [LINE_A + "|mine|room", LINE_C + "|theirs|linked"],
                           what="C's reply on A's page")
        # Markup in a line stays text.
        self.assertEqual(self.js("return document.querySelectorAll('#chatList b, #chatList i').length"), 0)
        self.check_panel_screenshot("studio-chat-panel.png", "studioChat",
                                    ("#chatList li.mine .chatText", "#chatList li.linked .chatText"))
        self.assertEqual(self.b.chat(), [LINE_A + "|theirs|linked", LINE_C + "|theirs|room"])

        # A leaves the connection: the linked room's console goes on both sides.
        self.driver.click(self.driver.find("#chatLeave"))
        harness.wait_until(lambda: self.linked_console() == "", what="the linked console gone from A's page")
        harness.wait_until(lambda: self.text("#chatConnection") == "-", what="A's connection ended")
        harness.wait_until(lambda: self.b.studio(17, b_sees) is not True, what="A's console gone at B")

    def shown_room_one(self):
        return "room-one" in (self.js("return Array.from(document.querySelectorAll('#lobbyOnlineList li'))"
                                      ".map(e => e.dataset.id)") or [])


if __name__ == "__main__":
    unittest.main()
