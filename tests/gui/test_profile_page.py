"""The system page's profile section of a person signed in through the login window: the page shows the
nickname, the avatar named by the catalogs and the favourite genres; a 64-byte nickname is too long and
cannot be saved (screenshot); a valid one is saved, the web service keeps it and the profile comes back
to the page; "Link" opens the web service's authorisation address outside
(recorded by a stand-in default handler for https), the authorised account shows once the profile is
read again, and "Unlink" takes it away.

One program start. VELTRANO_GUI_PROGRAM names the program; screenshots go to VELTRANO_GUI_ARTIFACTS.
"""

import json
import os
import ssl
import sys
import unittest
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import test_signed_in_page  # noqa: E402

NEW_NICKNAME = "Lark <i>Two</i>"
OPENER = """#!/bin/sh
printf '%s\\n' "$1" >> "$(dirname "$0")/opened.txt"
"""


class ProfilePage(test_signed_in_page.SignedInGroup, unittest.TestCase):
    name = "profile"

    @classmethod
    def _prepared(cls, prepare):
        environment = super()._prepared(prepare)
        # The person's account starts unlinked, and https addresses open in a handler that writes them down.
        cls.run_.control("profile", {"profileLinked": {}})
        applications = os.path.join(cls.run_.home, ".local", "share", "applications")
        os.makedirs(applications, exist_ok=True)
        cls.opener = os.path.join(applications, "opener.sh")
        with open(cls.opener, "w") as f:
            f.write(OPENER)
        os.chmod(cls.opener, 0o755)
        with open(os.path.join(applications, "veltrano-test-opener.desktop"), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Opener\nExec=%s %%u\n"
                    "MimeType=x-scheme-handler/https;\nNoDisplay=true\n" % cls.opener)
        os.makedirs(os.path.join(cls.run_.home, ".config"), exist_ok=True)
        with open(os.path.join(cls.run_.home, ".config", "mimeapps.list"), "w") as f:
            f.write("[Default Applications]\nx-scheme-handler/https=veltrano-test-opener.desktop\n")
        environment["XDG_DATA_HOME"] = os.path.join(cls.run_.home, ".local", "share")
        return environment

    def opened(self):
        path = os.path.join(os.path.dirname(self.opener), "opened.txt")
        if not os.path.exists(path):
            return []
        with open(path) as f:
            return f.read().split()

    def linked(self):
        return self.js("return document.getElementById('profileLinkedAccount').dataset.linked || ''")

    def test_the_profile_is_shown_validated_saved_linked_and_unlinked(self):
        harness.wait_until(lambda: self.text("#profileShownNickname") == "Linked Lark", what="the nickname")
        harness.wait_until(lambda: self.text("#profileAvatarName") == "Star Red", what="the avatar's names")
        self.assertEqual(self.js("return document.getElementById('profileAvatarImage').getAttribute('src')"),
                         "data:,red")
        self.assertEqual(self.js("return Array.from(document.getElementById('profileGenres').options)"
                                 ".map(o => [o.value, o.textContent, o.selected])"),
                         [["jazz", "Jazz", True], ["rock", "Rock", False]])
        harness.wait_until(lambda: self.linked() == "0", what="the account shown unlinked")

        # Too long: 64 bytes, here 62 and one 2-byte character.
        self.type_into("#profileNickname", "n" * 62 + "\u00e9")
        harness.wait_until(lambda: self.result("profileNicknameResult") == "2", what="the long nickname's code")
        self.assertEqual(self.text("#profileNicknameResult"), "too long")
        harness.wait_until(lambda: self.js("return document.getElementById('profileSave').disabled"),
                           what="saving refused")
        self.check_panel_screenshot("profile-too-long.png", "profile", ("#profileNicknameResult",))

        self.type_into("#profileNickname", NEW_NICKNAME)
        harness.wait_until(lambda: self.result("profileNicknameResult") == "0", what="the valid nickname's code")
        harness.wait_until(lambda: not self.js("return document.getElementById('profileSave').disabled"),
                           what="saving allowed")
        posts_before = len(self.web_requests("POST", "/users/me/profile"))
        gets_before = len(self.web_requests("GET", "/users/me/profile"))
        self.driver.click(self.driver.find("#profileSave"))
        harness.wait_until(lambda: len(self.web_requests("POST", "/users/me/profile")) > posts_before,
                           what="the upload")
        upload = json.loads(self.web_requests("POST", "/users/me/profile")[-1]["body"])
        self.assertEqual(upload["nickname"], NEW_NICKNAME)
        self.assertEqual(upload["favoriteGenres"], ["jazz"])
        harness.wait_until(lambda: self.text("#profileAnswer") == "profile saved", what="the saved answer")
        # The upload makes the core download the profile again (the web service raised its version): the
        # page shows it. (The engine's nickname widget is read in the headless core's test.)
        harness.wait_until(lambda: self.text("#profileShownNickname") == NEW_NICKNAME, what="the new nickname")
        self.assertGreater(len(self.web_requests("GET", "/users/me/profile")), gets_before)

        # Link: the web service's address opens outside; the person authorises there.
        self.driver.click(self.driver.find("#profileLink"))
        harness.wait_until(lambda: self.opened(), what="the authorisation address opened")
        address = self.opened()[0]
        self.assertTrue(address.startswith(self.run_.api + "twitter/authorize?callbackURL=veltrano2:twitterLinked"),
                        address)
        context = ssl.create_default_context(cafile=self.run_.ca)
        with urllib.request.urlopen(address, timeout=30, context=context) as answer:
            self.assertEqual(answer.status, 200)
        self.driver.click(self.driver.find("#profileReload"))
        harness.wait_until(lambda: self.linked() == "1", what="the linked account")
        self.assertEqual(self.text("#profileLinkedAccount"), "linked as lark")

        self.driver.click(self.driver.find("#profileUnlink"))
        harness.wait_until(lambda: self.text("#profileAnswer") == "unlinked", what="the unlink's answer")
        harness.wait_until(lambda: self.linked() == "0", what="the account gone")
        self.assertEqual(len(self.opened()), 1)
