"""The community as a person uses it: signed in, "jam" in the system page's community search lists the
stand-in's open matching users 24 at a time, "more" appends until the last page and is then disabled; the
keywords reach the service percent-encoded; favouring a user marks it and the favourites list shows it
after the reload, a block the blocked list, both reaching the usage-event collector; a report with
"other" and details reaches the stand-in's log. Screenshots of the list
and of the report dialog are checked.

One program start for the group. VELTRANO_GUI_PROGRAM names the program; screenshots go to
VELTRANO_GUI_ARTIFACTS.
"""

import os
import re
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import test_login_window  # noqa: E402

PANEL_RGB = (46, 111, 158)
DIALOG_RGB = (24, 66, 97)
# The stand-in's open users whose nickname holds "jam": sixty players and five odd names.
JAM_USERS = 65
WRITE_KEY = "collector-write-key-community"


class CommunityPage(test_login_window.LoginGroup, unittest.TestCase):
    name = "community"
    events = []

    @classmethod
    def _prepared(cls, prepare):
        environment = super()._prepared(prepare)
        cls.events = harness.send_usage_events_to_collector(cls.run_, WRITE_KEY)
        return environment

    @classmethod
    def tearDownClass(cls):
        super().tearDownClass()
        # The favour and the block reached the collector as user operations with their flags.
        for name, flag in (("favor_user", "favorite"), ("block_user", "blocked")):
            if not any('"%s"' % name in body and "user_operation" in body and
                       re.search(r'"%s"\s*:\s*1\b' % flag, body) for body in cls.events):
                raise AssertionError("no %s event with %s 1 among %d events" % (name, flag, len(cls.events)))

    def requests(self, path):
        return [r for r in self.run_.control("requests")["requests"] if r["path"] == "/" + path]

    def shown_ids(self, list_id):
        return self.driver.execute(
            "return Array.from(document.querySelectorAll('#%s li')).map(e => e.dataset.id)" % list_id)

    def pressed(self, list_id, user_id, button):
        return self.driver.execute(
            "const b = document.querySelector(`#%s li[data-id='%s'] .%s`); return b && b.getAttribute('aria-pressed')"
            % (list_id, user_id, button))

    def screenshot_shows(self, name, css, rgb):
        """A screenshot with the community section alone on the page and a point inside `css` of colour `rgb`."""
        harness.section_screenshot_shows(self, "community", name, css, rgb)

    def test_search_pages_favour_and_report(self):
        self.click_sign_in()
        harness.wait_until(lambda: self.text("#signInState") == "yes", what="signed in")
        # Once signed in the page asks for the recommended users.
        harness.wait_until(lambda: len(self.shown_ids("communityRecommended")) == 6, what="the recommended users")

        self.driver.type(self.driver.find("#communitySearch"), "jam")
        self.driver.click(self.driver.find("#communitySearchButton"))
        harness.wait_until(lambda: len(self.shown_ids("communitySearched")) == 24, what="the first page")
        self.assertEqual(self.shown_ids("communitySearched")[0], "jam-01")
        searches = self.requests("users")
        self.assertEqual(searches[0]["query"], "keywords=jam&publishStatus=open&pageSize=24&page=1")
        self.screenshot_shows("community-search.png", "#community", PANEL_RGB)
        more = self.driver.find("#communityMore")
        for shown in (48, JAM_USERS):
            self.driver.click(more)
            harness.wait_until(lambda: len(self.shown_ids("communitySearched")) == shown, what="%d users" % shown)
        harness.wait_until(lambda: self.driver.execute("return document.getElementById('communityMore').disabled"),
                           what="more disabled after the last page")
        self.assertEqual([r["query"].rsplit("=", 1)[1] for r in self.requests("users")], ["1", "2", "3"])

        # Keywords with characters that mean something in an address reach the service percent-encoded and
        # find the user whose nickname holds them.
        field = self.driver.find("#communitySearch")
        for typed, encoded, user_id in (("R&B", "R%26B", "odd-amp"), ("#1", "%231", "odd-hash"),
                                        ("100%", "100%25", "odd-pct"), ("late night", "late%20night", "odd-blank"),
                                        ("J\u00e4m S\u00e9", "J%C3%A4m%20S%C3%A9", "odd-utf8")):
            self.driver.clear(field)
            self.driver.type(field, typed)
            self.driver.click(self.driver.find("#communitySearchButton"))
            harness.wait_until(lambda: self.shown_ids("communitySearched") == [user_id], what=user_id)
            self.assertEqual(self.requests("users")[-1]["query"].split("&")[0], "keywords=" + encoded)
        self.driver.clear(field)
        self.driver.type(field, "jam")
        self.driver.click(self.driver.find("#communitySearchButton"))
        harness.wait_until(lambda: len(self.shown_ids("communitySearched")) == 24, what="the first page again")

        # Favouring marks the user and, after the own profile's reload, lists it among the favourites.
        self.assertEqual(self.pressed("communitySearched", "jam-07", "favor"), "false")
        self.driver.click(self.driver.find("#communitySearched li[data-id='jam-07'] .favor"))
        harness.wait_until(lambda: self.pressed("communitySearched", "jam-07", "favor") == "true",
                           what="jam-07 marked")
        harness.wait_until(lambda: self.shown_ids("communityFavorites") == ["jam-07"], what="the favourites list")
        self.assertEqual(self.run_.control("lists")["favorites"], ["jam-07"])
        # Blocking goes the same way into the blocked list.
        self.driver.click(self.driver.find("#communitySearched li[data-id='jam-03'] .block"))
        harness.wait_until(lambda: self.shown_ids("communityBlocked") == ["jam-03"], what="the blocked list")

        # A report of jam-02 with "other" and details reaches the stand-in's log.
        self.driver.click(self.driver.find("#communitySearched li[data-id='jam-02'] .report"))
        harness.wait_until(lambda: self.driver.execute(
            "return document.getElementById('communityReportDialog').hidden") is False, what="the report dialog")
        self.driver.execute("const s = document.getElementById('communityReportReason'); s.value = 'other';"
                            "s.dispatchEvent(new Event('change'));")
        self.driver.type(self.driver.find("#communityReportDetails"), "Rude & loud, #2")
        harness.wait_until(lambda: self.text("#communityReasonResult") == "0" and
                           self.text("#communityDetailsResult") == "0", what="the report validated")
        self.screenshot_shows("community-report.png", "#communityReportDialog", DIALOG_RGB)
        self.driver.click(self.driver.find("#communityReportSend"))
        harness.wait_until(lambda: self.text("#communityReportAnswer") == "Report sent", what="the report sent")
        self.assertEqual(self.run_.control("reports")["reports"],
                         [{"userId": "jam-02",
                           "body": {"userId": "jam-02", "reason": "other", "details": "Rude & loud, #2"}}])


if __name__ == "__main__":
    unittest.main()
