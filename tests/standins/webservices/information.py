"""The news, ads and promotions answers of the api listener.

"news" and "ads" answer the stored fixture bodies of tests/data/information/, sent as they are stored.
The promotions are a small model: the list for the query's country ("targetIdp"), one campaign's details
in the {"promotion": ...} envelope for any id (a known one, or a plain record named after the id), the
registration (POST "promotions/<id>/register" adds the id to the signed-in user's list, once per call),
that list under "promotions/me/registered" and each campaign's mission status for the user. A test that
needs another answer queues it through the control surface. Every image address is empty or data:, so
no page reaches off the machine.
"""

import os
import threading
from urllib.parse import parse_qs

DATA_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "data", "information")
BODIES = {"news": "news.json", "ads": "ads.json"}

# Registration open from 2020 to 2096: the campaigns are ongoing whatever clock a test runs on.
OPEN = {"startTime": 1600000000, "endTime": 4000000000}

CAMPAIGNS = [
    {"id": "p-jam", "title": {"en": "Jam week", "ja": "\u30b8\u30e3\u30e0\u9031\u9593"},
     "headline": {"en": "Play three sessions"}, "targetIdps": ["hvid-jp", "hvid-kr"],
     "missions": [{"missionId": "m-play", "title": {"en": "Play"}, "description": {"en": "Join sessions"},
                   "tasks": [{"taskId": "t-sessions", "title": {"en": "Three sessions"}, "type": "total",
                              "goal": 3}]}]},
    {"id": "p-kr", "title": {"en": "Seoul nights"}, "targetIdps": ["hvid-kr"], "missions": []},
]


def stored(route):
    """The stored body for `route` ("news" or "ads") as bytes, or None for any other route."""
    name = BODIES.get(route)
    if name is None:
        return None
    with open(os.path.join(DATA_DIR, name), "rb") as stored_file:
        return stored_file.read()


def campaign(promotion_id):
    """The known campaign of the id, or a plain one named after it (any id round-trips)."""
    for known in CAMPAIGNS:
        if known["id"] == promotion_id:
            return known
    return {"id": promotion_id, "title": {"en": "Campaign " + promotion_id}, "targetIdps": [], "missions": []}


def list_item(known):
    item = {"id": known["id"], "title": known["title"], "registrationPeriod": OPEN, "displayPeriod": OPEN}
    if "headline" in known:
        item["headline"] = known["headline"]
    return item


class Promotions:
    """The registrations per user (the number of the token that signed in), under its own lock."""

    def __init__(self):
        self.lock = threading.Lock()
        self.registered = {}

    def clear(self):
        with self.lock:
            self.registered.clear()

    def answer(self, route, segments, query, user):
        """The JSON answer (a dict) of a promotions route for `user`, or None for another route."""
        if route == "promotions":
            country = parse_qs(query).get("targetIdp", [None])[0]
            return {"promotions": [list_item(c) for c in CAMPAIGNS
                                   if country is None or country in c["targetIdps"]]}
        with self.lock:
            mine = list(self.registered.get(user, []))
            if route == "promotions/*/register":
                self.registered.setdefault(user, []).append(segments[1])
                return {"status": "ok"}
        if route == "promotions/me/registered":
            return {"promotions": [list_item(campaign(i)) for i in mine]}
        if route == "promotions/*":
            known = campaign(segments[1])
            return {"promotion": {
                "id": known["id"], "title": known["title"], "introduction": {"en": "Welcome"},
                "description": {"en": "A campaign of the local web service"}, "terms": {"en": "None"},
                "registrationPeriod": OPEN, "displayPeriod": OPEN, "reward": "lottery",
                "missions": [{"missionId": m["missionId"], "title": m["title"], "description": m["description"],
                              "tasks": [{"taskId": t["taskId"], "title": t["title"]} for t in m["tasks"]]}
                             for m in known["missions"]]}}
        if route == "promotions/*/status":
            known = campaign(segments[1])
            joined = known["id"] in mine
            return {"promotionId": known["id"], "missions": [
                {"missionId": m["missionId"], "isCompleted": False,
                 "tasks": [{"taskId": t["taskId"], "isCompleted": False, "type": t["type"],
                            "data": {"goal": t["goal"], "progress": 1 if joined else 0}} for t in m["tasks"]]}
                for m in known["missions"]]}
        return None
