"""The published version lists ("update.json") of the "api" listener.

GET /system/config/<idp>/<platform>/update.json answers what a test set for that pair through the control
command "update" (no entry: 404). The command's JSON names "idp" and "platform" and then either "body"
(the text served as it is) or "list", which this module turns into a version list signed the way the
publisher signs it: Base64 of SHA-256 over secret, platform, download address and the first version.
"list" holds "secret", "platform", "download_uri", "versions" ([[number, forced], ...]) and optionally
"hash_platform" / "hash_download_uri" (sign over other values than those published) and "forced_as"
("string": write each flag as a JSON string). "status" (default 200) and "delay_s" (default 0) shape the
answer; {"idp", "platform", "remove": true} drops the entry.
"""

import base64
import hashlib
import json
import threading
import time

PREFIX = ("system", "config")
FILE_NAME = "update.json"


def sign(secret, platform, download_uri, first_version):
    digest = hashlib.sha256((secret + platform + download_uri + first_version).encode("utf-8")).digest()
    return base64.b64encode(digest).decode("ascii")


def make_list(spec):
    versions = spec.get("versions", [])
    first = versions[0][0] if versions else ""
    as_string = spec.get("forced_as") == "string"
    return json.dumps({
        "platform": spec.get("platform", ""),
        "download_uri": spec.get("download_uri", ""),
        "hash": sign(spec.get("secret", ""), spec.get("hash_platform", spec.get("platform", "")),
                     spec.get("hash_download_uri", spec.get("download_uri", "")), first),
        "version_list": [{"version_number": number,
                          "forced_update": ("true" if forced else "false") if as_string else bool(forced)}
                         for number, forced in versions],
    })


class UpdateLists:
    def __init__(self):
        self.lock = threading.Lock()
        self.entries = {}

    def control(self, request):
        """Sets or removes one pair's answer; (status, JSON text) for the control's reply."""
        key = (request.get("idp", ""), request.get("platform", ""))
        with self.lock:
            if request.get("remove"):
                self.entries.pop(key, None)
                return 200, "{}"
            body = make_list(request["list"]) if "list" in request else request.get("body", "")
            self.entries[key] = {"body": body, "status": int(request.get("status", 200)),
                                 "delay_s": float(request.get("delay_s", 0))}
        return 200, json.dumps({"body": body})

    def serve(self, handler, method, path):
        """Answers a GET of an update list; False for any other request (the caller goes on)."""
        segments = path.split("/")
        if method != "GET" or len(segments) != 5 or tuple(segments[:2]) != PREFIX or segments[4] != FILE_NAME:
            return False
        with self.lock:
            entry = self.entries.get((segments[2], segments[3]))
        if entry is None:
            handler.send(404, json.dumps({"status": "error", "error": {"message": "no update list"}}))
            return True
        if entry["delay_s"] > 0:
            time.sleep(entry["delay_s"])
        handler.send(entry["status"], entry["body"])
        return True
