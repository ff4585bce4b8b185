"""The own profile's downloads of the api listener: the catalogs, dictionaries, the profile and its activities.

Each GET answers a stored fixture body of tests/data/people/ in the web service's own form. The profile's
"userId" is the signed-in user's (when the member-ID service issued the token), its "favoriteUsers" and
"blockedUsers" the listener's current lists, so the favourite and block calls show in the next download. A test that needs another profile queues it through the control surface ("answer").

The profile itself is kept (OwnProfile): POST "users/me/profile" merges the fields of the upload key set
that the body holds and raises "version"; "twitter/link_url" answers an https address on the listener
itself, whose GET links the social account as the network's authorisation would; the unlink empties
"profileLinked" (the key stays, as the web service keeps it). Each change raises the version, so the
client takes the next download. The control command "profile" merges fields the same way; "clear" goes
back to the fixture.
"""

import json
import os
import threading

DATA_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "data", "people")
BODIES = {
    "system/catalog/avatar/preset": "avatar_preset.json",
    "system/catalog/avatar/special": "avatar_special.json",
    "system/catalog/genres": "genres.json",
    "system/catalog/products": "products.json",
    "system/catalog/parts": "parts.json",
    "users/me/profile": "profile.json",
    "activities": "activities.json",
}
# The keys an upload may change, in the web service's own form.
UPLOAD_KEYS = ("nickname", "profileText", "publishStatus", "favoriteGenres", "favoriteProducts", "avatar",
               "socialLinks", "profileLinked", "isBeginner", "autoTweet", "lastPlayedPart")
LINK_PATH = "twitter/authorize"
# The social account the stand-in's authorisation links.
LINKED_ACCOUNT = {"type": "twitter", "linkNickname": False, "linkImage": False, "accountName": "lark"}


def fixture_profile():
    with open(os.path.join(DATA_DIR, BODIES["users/me/profile"]), "rb") as stored_file:
        return json.loads(stored_file.read().decode("utf-8"))


class OwnProfile:
    """The signed-in user's profile as the web service keeps it, under its own lock."""

    def __init__(self):
        self.lock = threading.Lock()
        self.profile = fixture_profile()

    def reset(self):
        with self.lock:
            self.profile = fixture_profile()

    def merge(self, fields):
        """Takes the upload keys `fields` holds and raises the version; False when `fields` is no object."""
        if not isinstance(fields, dict):
            return False
        with self.lock:
            for key in UPLOAD_KEYS:
                if key in fields:
                    self.profile[key] = fields[key]
            self.profile["version"] = int(self.profile.get("version", 0)) + 1
        return True

    def body(self, favorites, blocked, user_id):
        with self.lock:
            profile = dict(self.profile)
        if user_id:
            profile["userId"] = user_id
        profile["favoriteUsers"] = list(favorites)
        profile["blockedUsers"] = list(blocked)
        return json.dumps(profile).encode("utf-8")

    def answer(self, method, route, query, body, base_url):
        """The JSON answer (a dict) of a profile-changing route, or None for any other route.

        A POST of the profile whose body is no JSON object is refused with the service's error envelope; an
        empty body (an upload without any field) changes nothing but the version.
        """
        if method == "POST" and route == "users/me/profile":
            try:
                fields = json.loads(body.decode("utf-8")) if body else {}
            except ValueError:
                fields = None
            if not self.merge(fields):
                return {"status": "error", "error": {"message": "no profile"}}
            return {"status": "ok"}
        if method == "GET" and route == "twitter/link_url":
            return {"url": "%s/%s?%s" % (base_url, LINK_PATH, query)}
        if method == "POST" and route == "users/me/twitterInfo/unlink":
            self.merge({"profileLinked": {}})
            return {"status": "ok"}
        if method == "GET" and route == LINK_PATH:
            self.merge({"profileLinked": dict(LINKED_ACCOUNT)})
            return {"status": "ok", "linked": LINKED_ACCOUNT["accountName"]}
        return None


def stored(method, route, favorites, blocked, user_id=None, own=None):
    """The body (bytes) for a GET of `route`, or None for another method or route; the profile is `own`'s."""
    name = BODIES.get(route)
    if method != "GET" or name is None:
        return None
    if route == "users/me/profile":
        return (own or OwnProfile()).body(favorites, blocked, user_id)
    with open(os.path.join(DATA_DIR, name), "rb") as stored_file:
        return stored_file.read()
