"""Entering a room as a person does: signed in, the person picks their own room in the lobby and presses
Enter in the reception dialog; the studio section shows the room by name (as text), the session reaching
"in session", the own console, and then the console of a second member who enters from another program
(`veltrano-headless --core` on its own loopback address, with a 1 kHz input), connected, at the volume
given to strangers, with its sound on the level meter. The person moves that member's volume and pan on
the page and the engine's faders follow; the room's link is copied; Leave empties the studio while the
other member stays; entering again brings that member's console back at the volume and pan the person
had set; a member who quits frees their console. Screenshots of the studio are checked. In the session a
WAV file dropped on the main window (an XDND drop, as from a file manager) becomes the engine's
backing track (main widget 10 holds its path), is named to the studio (widget 30: the usage event of the
chosen song carries its name) and plays: the program's output (the stand-in driver's WAV) holds the
file's tone from the drop on, and not before.

One program start for the group. VELTRANO_GUI_PROGRAM names the program, VELTRANO_GUI_HEADLESS the other
member's, VELTRANO_GUI_RENDEZVOUS the rendezvous stand-in; screenshots go to VELTRANO_GUI_ARTIFACTS.
"""

import json
import math
import os
import subprocess
import sys
import unittest
import wave

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import core_member  # noqa: E402
import harness  # noqa: E402
import test_main_window  # noqa: E402
import test_signed_in_page  # noqa: E402

ROOM_ID = "jam-room"
# Markup in the name must reach the page as text.
ROOM_NAME = "Jam <b>room</b>"
OWN_USER = "gui-user"
OTHER_USER = "gui-member"
RENDEZVOUS_NAME = "rendezvous.test"
OWN_ADDRESS = "127.0.0.31"
OTHER_ADDRESS = "127.0.0.32"
CONSOLE = "738AB7F6-13A2-4526-9111-00D78BCE733D"
STUDIO = "5021EF14-B2BC-41AE-B3E3-CA5478D41E05"
STRANGERS_VOLUME = 45.0 / 216
SYSTEM = "DEEB89F6-CF41-40C3-A185-8ECFED0A6CD5"
AUDIO_PLAYER = "8185DEA6-768C-4E75-BED3-AFBFDB48BDB6"
# The dropped file's tone, apart from the other member's 1 kHz input (the own input is silence) and from
# the program's own sounds (the play test's 440 Hz, the alarms' 620, 1460 and 2330 Hz).
DROPPED_TONE_HZ = 830.0
DROPPED_NAME = "take #1 \u00e9.wav"
# A level no block of a run without that tone reaches, far below the file's.
HEARD_DBFS = -45.0
WRITE_KEY = "collector-write-key-studio"
OWNER = {"userId": OWN_USER, "nickname": "Gui", "avatar": {"type": "url", "url": "https://a/p.png"},
         "lastPlayedPart": {"part": "bass"}, "isBeginner": False, "idProvider": "hvid-jp"}


def write_tone_wav(path, hz, seconds):
    """A WAV as the backing-track player takes it (44100 Hz, stereo, 16-bit) holding the tone `hz`."""
    rate = 44100
    frame = [int(0.5 * 32767 * math.sin(2.0 * math.pi * hz * i / rate)).to_bytes(2, "little", signed=True) * 2
             for i in range(rate)]
    with wave.open(path, "wb") as wav:
        wav.setnchannels(2)
        wav.setsampwidth(2)
        wav.setframerate(rate)
        wav.writeframes(b"".join(frame) * int(seconds))


def local_run_args(address):
    return ["--local-address", address, "--resolve", RENDEZVOUS_NAME + "=127.0.0.1", "--local-network-only",
            "--standin-audio"]


def catalog_room(status, members=()):
    """The room as the web service lists it, in the lobby's catalog and among the person's own rooms."""
    return {"roomId": ROOM_ID, "name": ROOM_NAME, "description": "", "roomPurpose": "",
            "roomPublishType": "public", "needPasswd": False, "roomStatus": status, "isTestRoom": False,
            "tags": [], "customTags": [], "ownerUser": OWNER, "members": list(members), "maxMemberCount": 4}


class StudioPage(test_signed_in_page.SignedInGroup, unittest.TestCase):
    name = "studio"
    member = None

    @classmethod
    def program_arguments(cls):
        cls.output_wav = os.path.join(cls.run_.folder, "output.wav")
        return local_run_args(OWN_ADDRESS) + ["--standin-output", cls.output_wav]

    @classmethod
    def _start_rendezvous(cls, ca_folder):
        """The rendezvous stand-in under a certificate of the run's CA; the room service's arguments that
        name it."""
        program = os.environ.get("VELTRANO_GUI_RENDEZVOUS")
        if not program:
            raise AssertionError("VELTRANO_GUI_RENDEZVOUS is not set")

        def openssl(*args):
            subprocess.run(["openssl"] + list(args), check=True, cwd=ca_folder, stdout=subprocess.DEVNULL,
                           stderr=subprocess.PIPE)
        openssl("req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=" + RENDEZVOUS_NAME, "-keyout",
                "rendezvous.key", "-out", "rendezvous.csr")
        with open(os.path.join(ca_folder, "rendezvous.cnf"), "w") as f:
            f.write("subjectAltName=DNS:%s,IP:127.0.0.1\nbasicConstraints=CA:FALSE\n" % RENDEZVOUS_NAME)
        openssl("x509", "-req", "-in", "rendezvous.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
                "-days", "2", "-extfile", "rendezvous.cnf", "-out", "rendezvous.pem")
        rendezvous = cls.run_._spawn([program, "--cert", os.path.join(ca_folder, "rendezvous.pem"), "--key",
                                      os.path.join(ca_folder, "rendezvous.key"), "--address", "127.0.0.1", "--port",
                                      "0", "--knob", "auto_introduce=1", "--stdin", "0"],
                                     stdin=subprocess.DEVNULL, stdout=subprocess.PIPE)
        first = rendezvous.stdout.readline().decode("utf-8").split()
        if len(first) < 2 or first[0] != "port":
            raise AssertionError("the rendezvous stand-in printed %r" % first)
        return ["--ticket-server-url", "nsgm://%s:%s" % (RENDEZVOUS_NAME, first[1])]

    @classmethod
    def _prepared(cls, prepare):
        cls.run_.room_service_args = cls._start_rendezvous
        environment = super()._prepared(prepare)
        cls.events = harness.send_usage_events_to_collector(cls.run_, WRITE_KEY)
        # The room at the room service, the person's own; the web service lists it as theirs (offline)
        # and in the lobby's online catalog.
        cls.run_.room_control("addRoom", {"roomId": ROOM_ID, "name": ROOM_NAME, "ownerUserId": OWN_USER,
                                          "maxMemberCount": 4})
        cls.run_.control("my-rooms", {"rooms": [catalog_room("offline")]})
        # The lobby lists only rooms someone is in.
        cls.run_.control("answer", {"path": "rooms/online", "status": 200,
                                    "body": json.dumps({"rooms": [catalog_room("online", [OWNER])]}), "count": 20})
        # The other member starts beside the window's program.
        cls.member = core_member.CoreMember(cls.run_, "member",
                                            local_run_args(OTHER_ADDRESS) + ["--standin-tone", "1000"])
        return environment

    @classmethod
    def tearDownClass(cls):
        status = cls.member.quit() if cls.member is not None else 0
        errors = cls.member.errors() if cls.member is not None else ""
        super().tearDownClass()
        # The dropped file's name reached the studio: its usage event of the chosen song names it.
        if getattr(cls, "dropped", False):
            songs = [body for body in cls.events if '"play_musiclist"' in body]
            if not any(json.dumps(DROPPED_NAME)[1:-1] in body or DROPPED_NAME in body for body in songs):
                raise AssertionError("no chosen-song event names %r among %d events" % (DROPPED_NAME, len(cls.events)))
        if status != 0:
            raise AssertionError("the other member ended with %s: %s" % (status, errors[-2000:]))
        for mark in ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:"):
            if mark in errors:
                raise AssertionError("the other member's output holds %r" % mark)

    # The page ---------------------------------------------------------------------------------------------

    def data(self, css, name):
        return self.js("const e = document.querySelector(arguments[0]); return e ? e.dataset[arguments[1]] : null;",
                       css, name)

    def console_of(self, user_id):
        """(index, client id, state, volume, pan, level) of the console showing `user_id`, or None."""
        return self.js("const e = document.querySelector(\"#studioConsoles li[data-user-id='\" + arguments[0] + \"']\");"
                       "return e ? [e.dataset.index, e.dataset.client, e.dataset.state, e.dataset.volume,"
                       " e.dataset.pan, e.dataset.level] : null;", user_id)

    def placed(self):
        return self.data("#studioConsoles", "placed")

    def engine_fader(self, client_id, widget):
        """The engine's fader as the Console service reads it for the page, as a fraction."""
        self.js("window.faderAnswer = null; veltranoBridge.send({serviceId: arguments[0], widgetId: arguments[1],"
                " entityId: arguments[2], operation: 0}).then(a => { window.faderAnswer = a; });",
                CONSOLE, widget, client_id)
        answer = harness.wait_until(lambda: self.js("return window.faderAnswer"), what="the Console service")
        return answer.get("value")

    def move(self, client_id, fader, steps):
        """Moves a fader of the console as a hand would: a new position, then its change event."""
        self.js("const e = document.querySelector(\"#studioConsoles li[data-client='\" + arguments[0] + \"'] input.\""
                " + arguments[1]); e.value = String(arguments[2]); e.dispatchEvent(new Event('change'));",
                client_id, fader, steps)

    def enter_from_the_lobby(self):
        name = "#lobbyOnlineList li[data-id='%s'] .roomName" % ROOM_ID
        harness.wait_until(lambda: self.js("return document.querySelector(arguments[0]) !== null", name),
                           what="the room in the lobby")
        self.driver.click(self.driver.find(name))
        harness.wait_until(lambda: self.js("return document.getElementById('receptionDialog').hidden === false &&"
                                           " document.getElementById('receptionEnter').disabled === false"),
                           what="the reception dialog ready to enter")
        self.driver.click(self.driver.find("#receptionEnter"))
        harness.wait_until(lambda: self.data("#studioRoom", "id") == ROOM_ID, what="the studio in the room")
        harness.wait_until(lambda: self.data("#studioSession", "state") == "4", what="in session")

    def system(self, widget, operation=0):
        """The System service's answer for main widget `widget`, asked as the audio player asks."""
        return self.driver.bridge({"serviceId": SYSTEM, "widgetId": widget, "entityId": AUDIO_PLAYER,
                                   "operation": operation})

    def drop_a_file_and_play_it(self):
        path = os.path.join(self.run_.folder, DROPPED_NAME)
        write_tone_wav(path, DROPPED_TONE_HZ, seconds=30)
        # The output so far, before the drop: the file's tone is not in it.
        before = harness.wav_samples(self.output_wav)[1]
        x, y, width, height = test_main_window.main_window_geometry()
        answer, errors = test_main_window.drop_file(path, (x + width // 2, y + height // 2))
        self.assertEqual(answer, "accepted", errors)
        harness.wait_until(lambda: test_main_window.dropped_files(self.run_) == [path], what="the drop taken")
        type(self).dropped = True
        # The engine holds the file as its backing track; play as the audio player's button does.
        harness.wait_until(lambda: self.system(10).get("value") == path, what="main widget 10 holding the path")
        self.assertEqual((self.system(12, operation=2).get("error") or {}).get("code", 0), 0)
        harness.wait_until(lambda: self.system(12).get("value") is True, what="the backing track playing")
        heard = harness.wait_until(lambda: (lambda level: level if level > HEARD_DBFS else None)(
            harness.tone_level(self.output_wav, DROPPED_TONE_HZ, from_frame=before)), what="the file's tone in the output")
        earlier = harness.tone_level(self.output_wav, DROPPED_TONE_HZ, to_frame=before)
        print("[ measured ] the file's tone %.1f dBFS after the drop, %.1f dBFS before" % (heard, earlier))
        self.assertLess(earlier, HEARD_DBFS)
        self.assertEqual((self.system(11, operation=2).get("error") or {}).get("code", 0), 0)
        harness.wait_until(lambda: self.system(12).get("value") is False, what="the backing track stopped")

    def test_a_room_is_entered_its_members_consoles_follow_the_page_and_leaving_empties_it(self):
        # Before any room: twelve empty consoles, nothing to leave.
        self.assertEqual(self.js("return document.querySelectorAll('#studioConsoles li').length"), 12)
        self.assertEqual(self.placed(), "0")
        self.assertTrue(self.js("return document.getElementById('studioLeave').disabled"))

        self.enter_from_the_lobby()
        self.assertEqual(self.text("#studioRoom"), ROOM_NAME)
        self.assertEqual(self.js("return document.querySelectorAll('#studio b').length"), 0)
        self.assertEqual(self.text("#studioOwner"), "yes")
        self.assertEqual(self.text("#studioSession"), "in session")
        # The session's states as the page saw them move only forward, from entering to in session.
        seen = [int(s) for s in self.data("#studioSession", "seen").split(",")]
        entry = seen[len(seen) - 1 - seen[::-1].index(0):] if 0 in seen else seen
        self.assertEqual(entry, sorted(entry), seen)
        self.assertEqual(entry[-1], 4, seen)
        # The own console, connected.
        harness.wait_until(lambda: (self.console_of(OWN_USER) or [None])[0] == "0", what="the own console")
        self.assertEqual(self.console_of(OWN_USER)[2], "2")

        # The other member enters; the engine takes them in on a member console, connected.
        self.member.log_in(OTHER_USER)
        self.assertEqual(self.member.enter(ROOM_ID), 0, self.member.errors()[-2000:])
        other = harness.wait_until(lambda: (lambda c: c if c and c[2] == "2" and c[3] else None)(
            self.console_of(OTHER_USER)), what="the other member's console, connected")
        index, client_id = int(other[0]), other[1]
        self.assertTrue(1 <= index <= 10, other)
        self.assertAlmostEqual(float(other[3]), STRANGERS_VOLUME, places=6)
        self.assertEqual(self.placed(), "2")
        members = self.js("return Array.from(document.querySelectorAll('#studioMembers li')).map(e => e.dataset.userId)")
        self.assertEqual(sorted(members), sorted([OWN_USER, OTHER_USER]))
        # Their 1 kHz input reaches the person: the console's level meter moves.
        harness.wait_until(lambda: float(self.console_of(OTHER_USER)[5] or 0) > 0, what="the other member's level")

        self.drop_a_file_and_play_it()

        # The faders on the page move the engine's.
        self.move(client_id, "volume", 0)
        harness.wait_until(lambda: self.console_of(OTHER_USER)[3] == "0", what="the volume at 0")
        self.assertEqual(self.engine_fader(client_id, 6), 0)
        self.move(client_id, "volume", 108)
        harness.wait_until(lambda: self.console_of(OTHER_USER)[3] == "0.5", what="the volume at 108")
        self.assertEqual(self.engine_fader(client_id, 6), 0.5)
        self.move(client_id, "pan", 254)
        harness.wait_until(lambda: self.console_of(OTHER_USER)[4] == "1", what="the pan at the right")
        self.assertEqual(self.engine_fader(client_id, 7), 1)
        console = "#studioConsoles li[data-index='%d']" % index
        self.check_panel_screenshot("studio-in-session.png", "studio",
                                    (console + " .who", console + " .volume", "#studioRoom"))

        # The room's link under the web service's address, copied to the clipboard.
        self.driver.click(self.driver.find("#studioLinkCopy"))
        self.assertEqual(self.data("#studioLinkCopy", "copied"), "1")
        link = self.text("#studioLink")
        self.assertTrue(link.startswith(self.run_.api + "launch_app?roomName=Jam%20%3Cb%3Eroom%3C%2Fb%3E&roomId="
                                        + ROOM_ID), link)
        self.assertEqual(harness.clipboard_text(), link)

        # Leave: the studio empties, the other member stays in the room.
        self.driver.click(self.driver.find("#studioLeave"))
        harness.wait_until(lambda: self.data("#studioSession", "state") == "0", what="the session over")
        harness.wait_until(lambda: self.text("#studioRoom") == "-" and self.placed() == "0",
                           what="the studio emptied")
        self.assertEqual(self.text("#studioAnswer"), "")
        harness.wait_until(lambda: [m["userId"] for m in self.run_.room_control("room", {"roomId": ROOM_ID})
                                    ["room"]["members"]] == [OTHER_USER], what="the other member alone in the room")

        # Entering again: the other member's console comes back at the volume and pan set before.
        self.enter_from_the_lobby()
        again = harness.wait_until(lambda: (lambda c: c if c and c[2] == "2" and c[3] else None)(
            self.console_of(OTHER_USER)), what="the other member's console again")
        self.assertEqual(again[1], client_id)
        self.assertEqual((again[3], again[4]), ("0.5", "1"))
        self.check_panel_screenshot("studio-entered-again.png", "studio", (console + " .who",))

        # The other member quits: their console is free again.
        self.assertEqual(self.member.quit(), 0, self.member.errors()[-2000:])
        harness.wait_until(lambda: self.console_of(OTHER_USER) is None and self.placed() == "1",
                           what="the other member's console freed")


if __name__ == "__main__":
    unittest.main()
