"""The "news" and "ads" answers of the api listener: fixture bodies from tests/data/information/, sent
as they are stored. A test that needs another answer queues it through the control surface."""

import os

DATA_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "data", "information")
BODIES = {"news": "news.json", "ads": "ads.json"}


def answer(route):
    """The stored body for `route` ("news" or "ads") as bytes, or None for any other route."""
    name = BODIES.get(route)
    if name is None:
        return None
    with open(os.path.join(DATA_DIR, name), "rb") as stored:
        return stored.read()
