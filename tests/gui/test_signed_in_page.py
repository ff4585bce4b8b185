"""The system page of a person signed in through the login window, with the local room service beside
the web services: the news section shows the account's news and ads in display order and registers for
a promotion; the own-rooms section validates the form while typing, creates a room (the room service
hears CreateRoom, then UpdateRoom with the form's settings), lists it with its link, copies the link,
shows why a room over the person's limit was refused, changes the room and removes it; a person who may
own no room at all is told so at the first creation.

One program start per group (signing in costs a login window). VELTRANO_GUI_PROGRAM names the
program; screenshots go to VELTRANO_GUI_ARTIFACTS.
"""

import json
import os
import sys
import unittest
from urllib.parse import quote

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import test_login_window  # noqa: E402

PANEL_RGB = (46, 111, 158)
# The person may own one room: the second creation reaches the limit.
ROOM_CAPACITY = 1
OWN_ROOM_LIMIT_MESSAGE = "49"
# Markup in a name must reach the list as text.
ROOM_NAME = "Jam <b>&</b> Z\u00fcrich"
PASSWORD = "s3cret-door"


def cloud_room(variables, room_id):
    """The room as the web service lists it under "rooms/me", from the settings the room service got."""
    given = variables["input"]
    return {"roomId": room_id, "name": given.get("name", ""), "description": given.get("description", ""),
            "roomPurpose": "", "roomPublishType": given.get("roomPublishType", "private"), "needPasswd": True,
            "roomStatus": "online", "isTestRoom": False,
            "tags": given.get("tags") or [], "customTags": given.get("customTags") or [], "ownerUser": {},
            "members": [],
            "maxMemberCount": given.get("maxMemberCount", 6), "onlineDurationSecs": 21600}


class SignedInGroup(test_login_window.LoginGroup):
    """A group signed in through the login window, the room service allowing `room_capacity` own rooms."""

    room_service = True
    room_capacity = ROOM_CAPACITY

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        try:
            button = cls.driver.find("#signInButton")
            cls.driver.click(button)
            harness.wait_until(lambda: cls.text("#signInState") == "yes", what="signed in")
            harness.wait_until(lambda: not test_login_window.login_windows(), what="the login window closed")
        except BaseException:
            cls.run_.stop()
            raise

    @classmethod
    def tearDownClass(cls):
        # The form's password is in none of the program's own logs (they go with the run folder).
        log_folder = os.path.join(cls.run_.settings, "_log")
        logged = []
        for name in os.listdir(log_folder) if os.path.isdir(log_folder) else []:
            with open(os.path.join(log_folder, name), errors="replace") as f:
                if PASSWORD in f.read():
                    logged.append(name)
        super().tearDownClass()
        harness.assert_clean_end(cls.run_, (PASSWORD,))
        if logged:
            raise AssertionError("the room's password is in the logs %s" % logged)

    @classmethod
    def _prepared(cls, prepare):
        environment = super()._prepared(prepare)
        # The room service learns the access token the member-ID service issues at the sign-in.
        cls.run_.control("member-id/room-service", {"base": cls.run_.room["base"],
                                                    "control_key": cls.run_.room["controlKey"],
                                                    "ca": cls.run_.ca, "room_capacity": cls.room_capacity})
        return environment

    def js(self, script, *args):
        return self.driver.execute(script, list(args))

    def web_requests(self, method, path):
        return [r for r in self.run_.control("requests")["requests"] if r["method"] == method and r["path"] == path]

    def room_requests(self, operation, member=None):
        """The room service's requests of `operation` (with `member` in their input, when named)."""
        return [r for r in self.run_.room_control("requests")["requests"] if r.get("operationName") == operation
                and (member is None or member in r["variables"].get("input", {}))]

    def settings_changes(self):
        return self.room_requests("UpdateRoom", "name")

    def viewport_rect(self, css):
        return self.js("const r = document.querySelector(arguments[0]).getBoundingClientRect();"
                       "return [r.left, r.top, r.right, r.bottom].map(Math.round);", css)

    def screenshot_problems(self, path, section, drawn):
        """What the screenshot at `path` lacks: `section` in the panel colour, each element of `drawn`
        showing more than one colour (its text was drawn)."""
        from PIL import Image

        image = Image.open(path).convert("RGB")
        if len(image.getcolors(maxcolors=1 << 20)) <= 2:
            return ["the screenshot is blank"]
        problems = []
        _, top, right, _ = self.viewport_rect("#" + section)
        if image.getpixel((right - 12, top + 12)) != PANEL_RGB:
            problems.append("#%s is not in the panel colour" % section)
        for css in drawn:
            box = tuple(self.viewport_rect(css))
            if box[3] > image.height or len(image.crop(box).getcolors(maxcolors=1 << 16)) <= 1:
                problems.append("%s shows nothing" % css)
        return problems

    def check_panel_screenshot(self, name, section, drawn=()):
        """A screenshot with `section` scrolled into view, checked by `screenshot_problems`. The view
        paints a scroll after the page has moved: a shot taken before that is taken again."""
        self.js("document.getElementById(arguments[0]).scrollIntoView()", section)
        path = os.path.join(self.run_.artifacts, name)
        problems = []
        for _ in range(20):
            self.driver.call("POST", self.driver.s("/execute/async"), {
                "script": "const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(done));",
                "args": []})
            problems = self.screenshot_problems(self.driver.screenshot(path), section, drawn)
            if not problems:
                return
        self.fail("; ".join(problems))

    # News ------------------------------------------------------------------------------------------------

    def list_ids(self, list_id):
        return self.js("return Array.from(document.getElementById(arguments[0]).children).map(e => e.dataset.id)",
                       list_id)

    # Own rooms -------------------------------------------------------------------------------------------

    def result(self, field):
        return self.js("return document.getElementById(arguments[0]).dataset.code || ''", field)

    def commit_enabled(self):
        return not self.js("return document.getElementById('roomCommit').disabled")

    def type_into(self, css, text):
        element = self.driver.find(css)
        self.driver.clear(element)
        if text:
            self.driver.type(element, text)

    def own_room_ids(self):
        return self.list_ids("ownRoomList")

    def show_own_rooms(self, rooms, wanted_ids):
        """The web service lists `rooms` as the person's own from now on; the page reloads them."""
        self.run_.control("my-rooms", {"rooms": rooms})
        self.driver.click(self.driver.find("#ownRoomsReload"))
        harness.wait_until(lambda: self.own_room_ids() == wanted_ids, what="the own rooms %s" % wanted_ids)



class SignedInPage(SignedInGroup, unittest.TestCase):
    name = "signed-in"

    def test_the_news_section_shows_the_accounts_news_and_registers_for_a_promotion(self):
        # JP's news in the stored order, the ended and the upcoming ones left out; titles in the page's
        # language (English) where the item has it, else the one it has.
        harness.wait_until(lambda: self.list_ids("newsList") == ["n-both", "n-jp"], what="the news")
        self.assertEqual(self.js("return Array.from(document.getElementById('newsList').children)"
                                 ".map(e => e.textContent)"), ["For everyone", "JP only"])
        harness.wait_until(lambda: self.list_ids("adsList") == ["a-first", "a-second", "a-unindexed"],
                           what="the ads in display order")
        harness.wait_until(lambda: self.list_ids("promotionList") == ["p-jam"], what="JP's promotions")
        self.check_panel_screenshot("news-signed-in.png", "news", ("#newsList li[data-id='n-jp']",))

        self.assertEqual(self.web_requests("POST", "/promotions/p-jam/register"), [])
        self.driver.click(self.driver.find("#promotionList li[data-id='p-jam'] button"))
        harness.wait_until(lambda: self.web_requests("POST", "/promotions/p-jam/register"),
                           what="the registration at the web service")
        harness.wait_until(lambda: self.js(
            "return document.querySelector(\"#promotionList li[data-id='p-jam']\").dataset.registered") == "1",
            what="the promotion listed as registered")
        # The registration's progress is asked for again: the stand-in counts one session for a member.
        harness.wait_until(lambda: self.js(
            "return Array.from(document.querySelectorAll(\"#promotionList li[data-id='p-jam'] .mission\"))"
            ".map(e => e.textContent)") == ["m-play / t-sessions: 1 of 3"], what="the mission progress")
        self.assertEqual(len(self.web_requests("POST", "/promotions/p-jam/register")), 1)

    def test_own_rooms_are_created_listed_shared_refused_at_the_limit_changed_and_removed(self):
        # The sign-in asked for the own rooms at once.
        harness.wait_until(lambda: self.web_requests("GET", "/rooms/me"), what="the own rooms' download")

        # Validation while typing: a fresh form needs a name; a name over 127 bytes is too long (here
        # 126 bytes and a 2-byte character), and neither can be sent.
        self.type_into("#roomName", "")
        harness.wait_until(lambda: self.result("roomNameResult") == "1", what="the empty name's result")
        self.assertFalse(self.commit_enabled())
        self.type_into("#roomName", "x" * 126 + "\u00e9")
        harness.wait_until(lambda: self.result("roomNameResult") == "2", what="the long name's result")
        self.assertEqual(self.text("#roomNameResult"), "too long")
        self.assertFalse(self.commit_enabled())
        self.driver.click(self.driver.find("#roomCommit"))
        self.type_into("#roomTag", "t" * 25)
        harness.wait_until(lambda: self.result("roomTagResult") == "2", what="the long tag's result")
        self.assertEqual(self.room_requests("CreateRoom"), [], "nothing is sent while a value is over its limit")

        self.type_into("#roomName", ROOM_NAME)
        self.type_into("#roomDescription", "Late <i>jazz</i>")
        self.type_into("#roomPassword", PASSWORD)
        self.type_into("#roomTag", "jazz")
        self.driver.click(self.driver.find("#roomCapacity option[value='4']"))
        harness.wait_until(lambda: [self.result(f) for f in ("roomNameResult", "roomDescriptionResult",
                                                             "roomPasswordResult", "roomTagResult")]
                           == ["0"] * 4, what="every value valid")
        harness.wait_until(self.commit_enabled, what="create enabled")
        self.check_panel_screenshot("own-rooms-form.png", "ownRooms",
                                    ("#roomName", "#roomNameResult", "#roomTagResult"))

        # Create: the room service hears the room's name and limits, then its full settings.
        self.driver.click(self.driver.find("#roomCommit"))
        updates = harness.wait_until(self.settings_changes, what="UpdateRoom")
        created = self.room_requests("CreateRoom")
        self.assertEqual(len(created), 1)
        self.assertEqual(created[0]["variables"]["input"]["name"], ROOM_NAME)
        self.assertEqual(created[0]["variables"]["input"]["maxMemberCount"], 4)
        settings = updates[0]["variables"]["input"]
        room_id = settings["roomId"]
        self.assertTrue(room_id)
        self.assertEqual((settings["name"], settings["description"], settings["roomPublishType"],
                          settings["maxMemberCount"]), (ROOM_NAME, "Late <i>jazz</i>", "public", 4))
        self.assertEqual(settings["customTags"], ["jazz"])
        self.assertEqual(settings["password"], "********", "sent, and masked in the room service's journal")
        harness.wait_until(lambda: self.text("#roomAnswer") == "created " + room_id, what="the creation's answer")
        # The form is fresh again for the next room.
        harness.wait_until(lambda: self.result("roomNameResult") == "1", what="a fresh form")

        # The list: the name and description as text (no markup made of them), the link, copied.
        self.show_own_rooms([cloud_room(updates[0]["variables"], room_id)], [room_id])
        entry = "#ownRoomList li[data-id='%s']" % room_id
        self.assertEqual(self.text(entry + " .name"), ROOM_NAME + " (locked)")
        self.assertEqual(self.js("return document.querySelectorAll('#ownRoomList b, #ownRoomList i').length"), 0)
        link = "%slaunch_app?roomName=%s&roomId=%s&requirePassword=1" % (self.run_.api, quote(ROOM_NAME, safe=""),
                                                                        room_id)
        harness.wait_until(lambda: self.js("return document.querySelector(arguments[0]).dataset.link", entry) == link,
                           what="the room's link")
        self.driver.click(self.driver.find(entry + " button.copy"))
        self.assertEqual(self.js("return document.querySelector(arguments[0]).dataset.copied", entry), "1")
        self.assertEqual(harness.clipboard_text(), link)
        self.check_panel_screenshot("own-rooms-list.png", "ownRooms", (entry + " .name", entry + " .link"))

        # A second room is over the person's limit: the room service refuses it, the page says why and
        # no settings follow.
        self.type_into("#roomName", "Second room")
        harness.wait_until(self.commit_enabled, what="create enabled for the second room")
        self.driver.click(self.driver.find("#roomCommit"))
        harness.wait_until(lambda: self.js("return document.getElementById('roomMessage').dataset.message") ==
                           OWN_ROOM_LIMIT_MESSAGE, what="the own-room limit's message")
        self.assertEqual(self.text("#roomMessage"), "You already own as many rooms as you may.")
        self.assertEqual(len(self.room_requests("CreateRoom")), 2)
        self.assertEqual(len(self.settings_changes()), 1)

        # A change of the listed room reaches the room service under its id, the password kept.
        self.driver.click(self.driver.find(entry + " button.edit"))
        harness.wait_until(lambda: self.text("#roomCommit") == "Save",
                           what="the form on the room")
        self.assertEqual(self.js("return document.getElementById('roomName').value"), ROOM_NAME)
        self.assertEqual(self.js("return document.getElementById('roomTag').value"), "jazz")
        self.type_into("#roomDescription", "Later jazz")
        self.driver.click(self.driver.find("#roomVisibility option[value='private']"))
        harness.wait_until(self.commit_enabled, what="save enabled")
        self.driver.click(self.driver.find("#roomCommit"))
        harness.wait_until(lambda: len(self.settings_changes()) == 2, what="the change")
        change = self.settings_changes()[1]["variables"]["input"]
        self.assertEqual((change["roomId"], change["name"], change["description"], change["roomPublishType"]),
                         (room_id, ROOM_NAME, "Later jazz", "private"))
        self.assertNotIn("password", change)
        harness.wait_until(lambda: self.text("#roomAnswer") == "saved " + room_id, what="the change's answer")

        # Removal: offline, then deleted at the room service; the list follows the web service's.
        self.run_.control("my-rooms", {"rooms": []})
        self.driver.click(self.driver.find(entry + " button.remove"))
        harness.wait_until(lambda: self.room_requests("DeleteRoom"), what="DeleteRoom")
        self.assertEqual(self.room_requests("DeleteRoom")[0]["variables"]["input"]["roomId"], room_id)
        offline = self.room_requests("UpdateRoom", "roomStatus")
        self.assertEqual([(r["variables"]["input"]["roomId"], r["variables"]["input"]["roomStatus"]) for r in offline],
                         [(room_id, "offline")])
        harness.wait_until(lambda: self.own_room_ids() == [], what="the room gone from the list")
        harness.wait_until(lambda: self.text("#roomAnswer") == "removed " + room_id, what="the removal's answer")
        self.assertIsNone(self.run_.room_control("room", {"roomId": room_id})["room"])


class NoOwnRoomAllowed(SignedInGroup, unittest.TestCase):
    name = "signed-in-no-rooms"
    room_capacity = 0

    def test_the_first_room_is_refused_with_the_limits_message_and_nothing_follows(self):
        harness.wait_until(lambda: self.web_requests("GET", "/rooms/me"), what="the own rooms' download")
        self.type_into("#roomName", "Mine")
        harness.wait_until(self.commit_enabled, what="create enabled")
        self.driver.click(self.driver.find("#roomCommit"))
        harness.wait_until(lambda: self.js("return document.getElementById('roomMessage').dataset.message") ==
                           OWN_ROOM_LIMIT_MESSAGE, what="the own-room limit's message")
        self.assertEqual(len(self.room_requests("CreateRoom")), 1)
        self.assertEqual(self.settings_changes(), [])
        self.assertEqual(self.own_room_ids(), [])
        # The form can be sent again once the refusal was handled.
        harness.wait_until(self.commit_enabled, what="create enabled again")


if __name__ == "__main__":
    unittest.main()
