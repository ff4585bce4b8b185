"""The own profile's downloads of the api listener: the catalogs, dictionaries, the profile and its activities.

Each GET answers a stored fixture body of tests/data/people/ in the web service's own form. The profile's
"userId" is the signed-in user's (when the member-ID service issued the token), its "favoriteUsers" and
"blockedUsers" the listener's current lists, so the favourite and block calls show in the next download. A test that needs another profile queues it through the control surface ("answer").
"""

import json
import os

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


def stored(method, route, favorites, blocked, user_id=None, list_changes=0):
    """The body (bytes) for a GET of `route`, or None for another method or route. The profile's version
    grows by the number of favourite and block changes, as the service's does with every change."""
    name = BODIES.get(route)
    if method != "GET" or name is None:
        return None
    with open(os.path.join(DATA_DIR, name), "rb") as stored_file:
        body = stored_file.read()
    if route != "users/me/profile":
        return body
    profile = json.loads(body.decode("utf-8"))
    if user_id:
        profile["userId"] = user_id
    profile["version"] = int(profile.get("version", 0)) + list_changes
    profile["favoriteUsers"] = list(favorites)
    profile["blockedUsers"] = list(blocked)
    return json.dumps(profile).encode("utf-8")
