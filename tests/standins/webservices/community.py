"""The user directory of the api listener: keyword search, recommended users, full and basic profiles, and
the reports received.

The directory holds users in the web service's own form. A search matches the keywords (decoded from the
query, compared case-insensitively) inside the nickname of the users whose "publishStatus" is "open",
answering one page with its "meta". "users/<id>" answers the full user with "profileLinked";
"users/basicInfo" the basic users (without it) of the ids posted as a JSON array, in the order asked. Every
user's "isFavoredByMe" and "isBlockedByMe" come from the listener's current favourite and blocked lists.
A report ("users/<id>/report") is logged with the decoded id and its JSON body.

Control commands (under /control/): "directory" replaces the users ({"users": [...]}, or {"generate": N}
for N open users "Jam Player N"), "reports" lists the reports logged.
"""

import json
import math
import threading
from urllib.parse import parse_qs


def make_user(user_id, nickname, publish_status="open", part="guitar"):
    return {
        "userId": user_id, "idProvider": "hvid-jp", "nickname": nickname, "profileText": "Plays " + nickname,
        "publishStatus": publish_status, "isBeginner": False,
        "avatar": {"type": "preset", "preset": {"shapeKey": "star", "colorCode": "red"}},
        "socialLinks": {}, "favoriteProducts": [], "favoriteGenres": [],
        "currentState": {"state": "offline"},
        "lastPlayedPart": {"part": part, "customPart": ""},
    }


def default_users():
    """Sixty open jam players, two private ones, nicknames with the characters a query must carry, and the
    test members."""
    users = [make_user("jam-%02d" % n, "Jam Player %02d" % n) for n in range(1, 61)]
    users.append(make_user("jam-private", "Jam Hidden", "private"))
    users.append(make_user("jam-friends", "Jam Friends Only", "friend"))
    for user_id, nickname in (("odd-amp", "R&B Jam"), ("odd-hash", "Jam #1"), ("odd-pct", "100% Jam"),
                              ("odd-blank", "Late Night Jam"), ("odd-utf8", "J\u00e4m S\u00e9ssion \u97f3"),
                              ("odd/slash", "Slash Jam")):
        users.append(make_user(user_id, nickname))
    # The member-ID service's two test members, as their partners in a room look them up.
    users.append(make_user("user-1", "Anna Alto", part="vocal"))
    users.append(make_user("user-2", "Ben Bass", part="bass"))
    return users


def meta(page, page_size, total):
    pages = math.ceil(total / page_size) if page_size > 0 else 0
    return {"pageSize": page_size, "page": page, "totalUsers": total, "totalPages": pages}


def number(query, name, default):
    try:
        return int(query.get(name, [str(default)])[0])
    except ValueError:
        return default


class Directory:
    def __init__(self):
        self.lock = threading.Lock()
        self.users = default_users()
        self.reports = []

    def clear(self):
        with self.lock:
            self.users = default_users()
            self.reports = []

    def flagged(self, user, favorites, blocked, full):
        out = dict(user)
        out["isFavoredByMe"] = user["userId"] in favorites
        out["isBlockedByMe"] = user["userId"] in blocked
        if full:
            out["profileLinked"] = {"type": "none", "linkNickname": False, "linkImage": False}
        return out

    def answer(self, method, route, segments, raw_query, body, favorites, blocked):
        """The answer (a JSON-ready value) of a directory route, or None for any other route."""
        query = parse_qs(raw_query, keep_blank_values=True)
        with self.lock:
            if method == "GET" and route == "users":
                words = query.get("keywords", [""])[0].casefold()
                page, size = number(query, "page", 1), number(query, "pageSize", 24)
                found = [u for u in self.users
                         if u["publishStatus"] == "open" and words and words in u["nickname"].casefold()]
                start = max(page - 1, 0) * max(size, 0)
                chosen = found[start:start + max(size, 0)]
                return {"users": [self.flagged(u, favorites, blocked, False) for u in chosen],
                        "meta": meta(page, size, len(found))}
            if method == "GET" and route == "users/recommend":
                limit = max(number(query, "limit", 6), 0)
                chosen = [u for u in self.users if u["publishStatus"] == "open"][:limit]
                return {"users": [self.flagged(u, favorites, blocked, False) for u in chosen],
                        "meta": meta(1, limit, len(chosen))}
            if method == "POST" and route == "users/basicInfo":
                try:
                    ids = json.loads(body.decode("utf-8"))
                except ValueError:
                    ids = []
                by_id = {u["userId"]: u for u in self.users}
                chosen = [by_id[i] for i in ids if isinstance(i, str) and i in by_id]
                return {"users": [self.flagged(u, favorites, blocked, False) for u in chosen],
                        "meta": meta(1, len(chosen), len(chosen))}
            if method == "GET" and route == "users/*":
                user = next((u for u in self.users if u["userId"] == segments[1]), None)
                if user is None:
                    return {"status": "error", "error": {"message": "no such user"}}
                return self.flagged(user, favorites, blocked, True)
            if method == "POST" and route == "users/*/report":
                try:
                    report = json.loads(body.decode("utf-8"))
                except ValueError:
                    report = None
                self.reports.append({"userId": segments[1], "body": report})
                return {"status": "ok"}
        return None

    def control(self, command, request):
        """The result of a directory control command, or None for another command."""
        with self.lock:
            if command == "directory":
                if "generate" in request:
                    count = int(request["generate"])
                    self.users = [make_user("gen-%05d" % n, "Jam Player %05d" % n) for n in range(count)]
                else:
                    users = request.get("users")
                    if not isinstance(users, list):
                        raise ValueError("directory needs a list of users or a count to generate")
                    self.users = users
                return {"users": len(self.users)}
            if command == "reports":
                return {"reports": list(self.reports)}
        return None
