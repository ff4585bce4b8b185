"""The lobby as a person uses it: signed in, the system page's lobby shows the online rooms in display
order, a search narrows the list, the Offline tab shows the offline rooms, a tab shown again within a
minute sends no request while the reload button sends one, a room's link button copies its link (the copy reaching the usage-event collector as
"share"), and a
click on a room opens the reception dialog with that room, a typed password reaches the reception but
no output, and Cancel closes the dialog again. The locked room of a history seeded before the first
run (the user's encrypted "roomEntry") opens with its password filled in and shows as the last entry;
Cancel closes the dialog and the engine's reception panel. Screenshots of the lobby and of the dialogs
are checked.

One program start for the group. VELTRANO_GUI_PROGRAM names the program; screenshots go to
VELTRANO_GUI_ARTIFACTS.
"""

import json
import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import test_login_window  # noqa: E402

MEMBER = {"userId": "u1", "nickname": "Nick", "avatar": {"type": "url", "url": "https://a/p.png"},
          "lastPlayedPart": {"part": "bass"}, "isBeginner": False, "idProvider": "hvid-jp"}


def room(room_id, name, tag, test=False, locked=False):
    return {"roomId": room_id, "name": name, "description": "", "roomPurpose": "", "roomPublishType": "public",
            "needPasswd": locked, "roomStatus": "online", "isTestRoom": test, "tags": [tag], "customTags": [],
            "ownerUser": MEMBER, "members": [MEMBER], "maxMemberCount": 4}


ONLINE = {"rooms": [room("r-rock", "Rock <b>cellar</b>", "rock"), room("r-jazz", "Jazz corner", "jazz", locked=True),
                    room("r-test", "Sound check", "rock", test=True)]}
OFFLINE = {"rooms": [room("r-closed", "Closed for tonight", "jazz")]}
LOBBY = "97B4E1E2-7C17-418B-A381-176F204E8DB2"
PASSWORD = "pw-never-logged-7Q"
# The entry history holds a visit to the locked room with this password before the program first runs.
SEEDED_PASSWORD = "seeded-pw-3Kx"
USER_ID = "gui-user"
WRITE_KEY = "collector-write-key-lobby"
PANEL_RGB = (46, 111, 158)
DIALOG_RGB = (24, 66, 97)
TAGS = {"tags": [{"key": "rock", "dictionary": {"en": "Rock"}}, {"key": "jazz", "dictionary": {"en": "Jazz"}}]}


class LobbyPage(test_login_window.LoginGroup, unittest.TestCase):
    name = "lobby"

    @classmethod
    def _prepared(cls, prepare):
        environment = super()._prepared(prepare)
        cls.events = harness.send_usage_events_to_collector(cls.run_, WRITE_KEY)
        # The signed-in user's history as the program keeps it: encrypted "roomEntry" in the user's folder.
        subprocess.run([os.environ["VELTRANO_GUI_ROOM_ENTRY_SEED"], cls.run_.settings, USER_ID, "r-jazz",
                        "Jazz corner"], input=SEEDED_PASSWORD + "\n", text=True, check=True, timeout=60)
        # Each catalog answers every request the same way; the request list tells how many were made.
        for path, body in (("rooms/online", ONLINE), ("rooms/offline", OFFLINE), ("system/catalog/roomTags", TAGS)):
            cls.run_.control("answer", {"path": path, "status": 200, "body": json.dumps(body), "count": 20})
        return environment

    events = []

    @classmethod
    def tearDownClass(cls):
        cls.run_.stop()
        harness.assert_clean_end(cls.run_, ("code=", "state=", PASSWORD, SEEDED_PASSWORD))
        # The link's copy reached the collector as a "share" event of that room and target.
        shares = [body for body in cls.events if '"share"' in body]
        if not any("r-jazz" in body and "clipboard" in body for body in shares):
            raise AssertionError("no share event of r-jazz to the clipboard among %d events" % len(cls.events))

    def requests(self, path):
        return [r for r in self.run_.control("requests")["requests"] if r["path"] == "/" + path]

    def shown_ids(self, list_id):
        return self.driver.execute(
            "return Array.from(document.querySelectorAll('#%s li')).map(e => e.dataset.id)" % list_id)

    def shown_names(self, list_id):
        return self.driver.execute(
            "return Array.from(document.querySelectorAll('#%s .roomName')).map(e => e.textContent)" % list_id)

    def screenshot_shows(self, name, css, rgb):
        """A screenshot with the lobby alone on the page and a point inside `css` of colour `rgb`."""
        harness.section_screenshot_shows(self, "lobby", name, css, rgb)

    def test_the_lobby_lists_searches_caches_and_nominates(self):
        self.click_sign_in()
        harness.wait_until(lambda: self.text("#signInState") == "yes", what="signed in")
        # The test room first, then the service's order; names are shown as text, never as markup.
        harness.wait_until(lambda: self.shown_ids("lobbyOnlineList") == ["r-test", "r-rock", "r-jazz"],
                           what="the online rooms in display order")
        self.assertEqual(self.shown_names("lobbyOnlineList")[1], "Rock <b>cellar</b>")
        self.assertEqual(self.driver.execute("return document.querySelectorAll('#lobbyOnlineList b').length"), 0)
        self.assertEqual(len(self.requests("rooms/online")), 1)
        self.screenshot_shows("lobby-online.png", "#lobby", PANEL_RGB)

        search = self.driver.find("#lobbySearch")
        self.driver.call("POST", self.driver.s("/element/%s/value" % search), {"text": "jazz"})
        harness.wait_until(lambda: self.shown_ids("lobbyOnlineList") == ["r-jazz"], what="the search narrowed")
        self.driver.call("POST", self.driver.s("/element/%s/value" % search), {"text": "\ue003" * 4})
        harness.wait_until(lambda: len(self.shown_ids("lobbyOnlineList")) == 3, what="the search cleared")

        self.driver.click(self.driver.find("#lobbyOfflineTab"))
        harness.wait_until(lambda: self.shown_ids("lobbyOfflineList") == ["r-closed"], what="the offline rooms")
        self.assertEqual(len(self.requests("rooms/offline")), 1)
        # Shown again within a minute: the cache answers; the reload button asks the service.
        reads = int(self.driver.execute("return document.getElementById('lobbyOnlineList').dataset.reads"))
        self.driver.click(self.driver.find("#lobbyOnlineTab"))
        harness.wait_until(lambda: int(self.driver.execute(
            "return document.getElementById('lobbyOnlineList').dataset.reads")) > reads, what="the cached list")
        self.assertEqual(len(self.requests("rooms/online")), 1)
        self.driver.click(self.driver.find("#lobbyReload"))
        harness.wait_until(lambda: len(self.requests("rooms/online")) == 2, what="the reload's request")

        # The link of a room under the service's address.
        link = self.driver.find("#lobbyOnlineList li[data-id='r-jazz'] .roomLink")
        self.driver.click(link)
        harness.wait_until(lambda: self.driver.execute(
            "return document.querySelector(\"#lobbyOnlineList li[data-id='r-jazz'] .roomLink\").dataset.link"),
            what="the room's link")
        address = self.driver.execute(
            "return document.querySelector(\"#lobbyOnlineList li[data-id='r-jazz'] .roomLink\").dataset.link")
        self.assertTrue(address.startswith(self.run_.api + "launch_app?roomName=Jazz%20corner&roomId=r-jazz"))
        self.assertTrue(address.endswith("&requirePassword=1"))
        # The copy command took the link, and another client of the display reads it from the clipboard.
        self.assertEqual(self.driver.execute(
            "return document.querySelector(\"#lobbyOnlineList li[data-id='r-jazz'] .roomLink\").dataset.copied"), "1")
        self.assertEqual(harness.clipboard_text(), address)

        # A click on a room opens the reception dialog with it; Cancel closes it.
        self.driver.click(self.driver.find("#lobbyOnlineList li[data-id='r-rock'] .roomName"))
        harness.wait_until(lambda: self.driver.execute(
            "return document.getElementById('receptionDialog').hidden") is False, what="the reception dialog")
        self.assertEqual(self.text("#receptionRoom"), "Rock <b>cellar</b>")
        self.assertEqual(self.driver.execute("return document.getElementById('receptionDialog').dataset.id"),
                         "r-rock")
        # Enter waits for the login's room client preparation, which this test's absent room service
        # lets run to its limit.
        harness.wait_until(lambda: self.driver.execute(
            "return document.getElementById('receptionEnter').disabled") is False, what="Enter enabled")
        # The typed password reaches the reception (read back through the service) and no output.
        field = self.driver.find("#receptionPassword")
        self.driver.call("POST", self.driver.s("/element/%s/value" % field), {"text": PASSWORD})
        self.driver.execute("veltranoBridge.send({serviceId: arguments[0], widgetId: 18, operation: 0})"
                            ".then(a => { window.receptionPassword = a.value; });", [LOBBY])
        harness.wait_until(lambda: self.driver.execute("return window.receptionPassword") == PASSWORD,
                           what="the password at the reception")
        self.screenshot_shows("lobby-reception.png", "#receptionDialog", DIALOG_RGB)
        self.driver.click(self.driver.find("#receptionCancel"))
        harness.wait_until(lambda: self.driver.execute(
            "return document.getElementById('receptionDialog').hidden") is True, what="the dialog closed")

        # The locked room of the seeded history opens with the password of its last entry filled in.
        self.driver.click(self.driver.find("#lobbyOnlineList li[data-id='r-jazz'] .roomName"))
        harness.wait_until(lambda: self.driver.execute(
            "const d = document.getElementById('receptionDialog'); return !d.hidden && d.dataset.id") == "r-jazz",
            what="the reception dialog of the seeded room")
        harness.wait_until(lambda: self.driver.execute(
            "return document.getElementById('receptionPassword').value") == SEEDED_PASSWORD,
            what="the seeded password in the dialog")
        # The history read at the sign-in reached the page, which had read it empty before.
        self.assertEqual(self.driver.execute("return document.getElementById('receptionLastEntry').textContent"),
                         "r-jazz")
        self.screenshot_shows("lobby-reception-seeded.png", "#receptionDialog", DIALOG_RGB)
        # Cancel also closes the engine's reception panel, which saves the audio settings as it closes.
        audio = os.path.join(self.run_.settings, "audio.json")

        def audio_file():
            info = os.stat(audio)
            return info.st_ino, info.st_mtime_ns

        before = audio_file()
        self.driver.click(self.driver.find("#receptionCancel"))
        harness.wait_until(lambda: self.driver.execute(
            "return document.getElementById('receptionDialog').hidden") is True, what="the dialog closed")
        harness.wait_until(lambda: audio_file() != before, what="the engine's panel closed (its settings saved)")
        self.driver.execute("veltranoBridge.send({serviceId: arguments[0], widgetId: 16, operation: 0})"
                            ".then(a => { window.receptionNominee = JSON.stringify(a.value); });", [LOBBY])
        harness.wait_until(lambda: self.driver.execute("return window.receptionNominee") is not None,
                           what="the reception's nominee")
        self.assertNotIn("r-jazz", self.driver.execute("return window.receptionNominee"))


if __name__ == "__main__":
    unittest.main()
