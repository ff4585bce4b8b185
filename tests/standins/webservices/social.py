"""The "social" listener of the local web services: the social network's REST API for the OAuth 1.0a
client's tests, over HTTPS.

Every OAuth request is checked with python3-oauthlib's RFC 5849 functions (parameters collected from
the query, the form body and the Authorization header, the normalised parameter text, the base string
URI, the signature base string, HMAC-SHA1) against the consumer and token secrets this listener gave
out; a bad signature, an unknown consumer or token, an old timestamp or a nonce seen before is refused
with 401. The room-append path checks its digest with Python's hmac over the same bytes.

Run alone: python3 social.py --cert CERT --key KEY [--host 127.0.0.1]. The first line on standard
output is {"ports": {"social": PORT}, "controlKey": KEY}; the listener ends when its standard input
closes. Tests steer it with POST /control/<command> (JSON body) carrying "X-Control-Key": see
SocialService.control.
"""

import argparse
import base64
import hashlib
import hmac
import json
import re
import secrets
import ssl
import sys
import threading
import time
import types
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

from oauthlib.oauth1.rfc5849 import signature, utils

NONCE = re.compile(r"^[0-9_a-z]{32}$")
FORM = "application/x-www-form-urlencoded"
TIMESTAMP_WINDOW_S = 600
STALL_LIMIT_S = 30


def default_config():
    return {
        "consumerKey": "",
        "consumerSecret": "",
        "requestToken": "",
        "requestSecret": "",
        "verifier": "",
        "accessToken": "",
        "accessSecret": "",
        "userId": "",
        "screenName": "",
        "roomAppendKey": "",
        "roomAppendSlotSeconds": 300,
        "rateLimitHeaders": [["X-Rate-Limit-Limit", "900"], ["X-Rate-Limit-Remaining", "899"],
                             ["X-Rate-Limit-Reset", "1700000000"]],
    }


class SocialService:
    """State and answers of the listener; thread-safe (the server answers each request on its thread)."""

    def __init__(self):
        self.lock = threading.Lock()
        self.config = default_config()
        self.requests = []
        self.nonces = set()
        self.next_answers = {}  # path -> list of {"status", "body", "stall"} used once each, in order
        self.release = threading.Event()

    # ---- control ---------------------------------------------------------------------------------
    def control(self, command, args):
        """configure {...}: merges into the configuration (secrets, tokens, profile, headers).
        answerNext {"path", "status", "body", "stall"}: the next request to `path` gets this answer
        (after its checks for a status of 200, instead of them otherwise); queued in order.
        requests {}: the requests seen so far, each with its verdict. clear {}: forgets them."""
        with self.lock:
            if command == "configure":
                self.config.update(args)
                return {}
            if command == "answerNext":
                self.next_answers.setdefault(args["path"], []).append(args)
                return {}
            if command == "requests":
                return {"requests": list(self.requests)}
            if command == "clear":
                self.requests.clear()
                self.next_answers.clear()
                return {}
        raise KeyError(command)

    def stop(self):
        self.release.set()

    # ---- requests --------------------------------------------------------------------------------
    def handle(self, method, target, headers, body, host):
        """The answer (status, header pairs, body bytes) to one request."""
        parsed = urllib.parse.urlsplit(target)
        path = parsed.path
        record = {"method": method, "path": path, "query": parsed.query, "body": body.decode("latin-1"),
                  "authorization": headers.get("Authorization", ""),
                  "contentType": headers.get("Content-Type", ""), "verified": False, "reason": ""}
        with self.lock:
            self.requests.append(record)
            queued = self.next_answers.get(path)
            override = queued.pop(0) if queued else None
            config = dict(self.config)
        if override is not None and override.get("stall"):
            self.release.wait(STALL_LIMIT_S)
            return 500, [], b""
        if override is not None and override.get("status", 200) != 200:
            return override["status"], self.rate_headers(config, path), override.get("body", "").encode()
        if path == "/room/append":
            status, answer = self.room_append(config, method, headers, body, record)
        else:
            status, answer = self.oauth_call(config, method, path, parsed.query, headers, body, host, record)
        if override is not None and "body" in override and status == 200:
            answer = override["body"].encode()
        return status, self.rate_headers(config, path), answer

    @staticmethod
    def rate_headers(config, path):
        if path != "/1.1/users/show.json":
            return []
        return [(name, value) for name, value in config["rateLimitHeaders"]]

    def oauth_call(self, config, method, path, query, headers, body, host, record):
        routes = {
            "/oauth/request_token": ("POST", None),
            "/oauth/access_token": ("POST", "request"),
            "/1.1/users/show.json": ("GET", "access"),
            "/1.1/statuses/update.json": ("POST", "access"),
        }
        if path not in routes or routes[path][0] != method:
            return 404, b"not found"
        token_kind = routes[path][1]
        reason = self.verify(config, method, path, query, headers, body, host, token_kind, record)
        record["reason"] = reason
        if reason:
            return 401, json.dumps({"errors": [{"message": reason}]}).encode()
        record["verified"] = True
        form = dict(urllib.parse.parse_qsl(body.decode(), keep_blank_values=True)) if body else {}
        if path == "/oauth/request_token":
            return 200, urllib.parse.urlencode({"oauth_token": config["requestToken"],
                                                "oauth_token_secret": config["requestSecret"],
                                                "oauth_callback_confirmed": "true"}).encode()
        if path == "/oauth/access_token":
            if form.get("oauth_verifier") != config["verifier"]:
                record["verified"] = False
                record["reason"] = "wrong verifier"
                return 401, b"wrong verifier"
            return 200, urllib.parse.urlencode({"oauth_token": config["accessToken"],
                                                "oauth_token_secret": config["accessSecret"],
                                                "user_id": config["userId"],
                                                "screen_name": config["screenName"]}).encode()
        if path == "/1.1/users/show.json":
            asked = dict(urllib.parse.parse_qsl(query, keep_blank_values=True)).get("user_id")
            if asked != config["userId"]:
                return 404, b"no such user"
            return 200, json.dumps({"id_str": config["userId"], "screen_name": config["screenName"],
                                    "name": config.get("name", ""),
                                    "profile_image_url_https": "https://img.social.example/p.png"}).encode()
        record["status"] = form.get("status")
        return 200, json.dumps({"id_str": "1", "text": form.get("status", "")}).encode()

    def verify(self, config, method, path, query, headers, body, host, token_kind, record):
        """An empty text when the request's signature holds, else why it does not. The base string the
        verifier built goes into `record` (as "baseString") for the tests' failure messages."""
        authorization = headers.get("Authorization", "")
        if not authorization.startswith("OAuth "):
            return "no OAuth authorization"
        try:
            oauth = {utils.unescape(name): utils.unescape(value)
                     for name, value in utils.parse_authorization_header(authorization)}
        except ValueError:
            return "malformed authorization"
        if oauth.get("oauth_signature_method") != "HMAC-SHA1" or oauth.get("oauth_version") != "1.0":
            return "unsupported signature method or version"
        if oauth.get("oauth_consumer_key") != config["consumerKey"] or not config["consumerKey"]:
            return "unknown consumer"
        expected_token = {None: None, "request": config["requestToken"], "access": config["accessToken"]}[token_kind]
        token_secret = {None: "", "request": config["requestSecret"], "access": config["accessSecret"]}[token_kind]
        if oauth.get("oauth_token") != expected_token:
            return "unknown token"
        nonce = oauth.get("oauth_nonce", "")
        if not NONCE.match(nonce):
            return "malformed nonce"
        try:
            timestamp = int(oauth.get("oauth_timestamp", ""))
        except ValueError:
            return "malformed timestamp"
        if abs(time.time() - timestamp) > TIMESTAMP_WINDOW_S:
            return "stale timestamp"
        is_form = headers.get("Content-Type", "").split(";")[0].strip() == FORM
        if body and not is_form:
            return "body without the form content type"
        params = signature.collect_parameters(uri_query=query, body=body.decode() if is_form else None,
                                              headers={"Authorization": authorization},
                                              exclude_oauth_signature=True, with_realm=False)
        normalized = signature.normalize_parameters(params)
        base_uri = signature.base_string_uri("https://" + host + path)
        base = signature.signature_base_string(method, base_uri, normalized)
        record["baseString"] = base
        secrets_of = types.SimpleNamespace(client_secret=config["consumerSecret"], resource_owner_secret=token_secret)
        wanted = signature.sign_hmac_sha1_with_client(base, secrets_of)
        if not hmac.compare_digest(wanted, oauth.get("oauth_signature", "")):
            return "bad signature"
        with self.lock:
            if (timestamp, nonce) in self.nonces:
                return "nonce used before"
            self.nonces.add((timestamp, nonce))
        return ""

    def room_append(self, config, method, headers, body, record):
        if method != "POST" or headers.get("Content-Type", "") != FORM:
            return 400, b"bad request"
        pairs = urllib.parse.parse_qsl(body.decode(), keep_blank_values=True, strict_parsing=True)
        record["fields"] = [name for name, _ in pairs]
        form = dict(pairs)
        slot_s = int(config["roomAppendSlotSeconds"])
        key = config["roomAppendKey"].encode()
        current = int(time.time()) // slot_s
        # The current slot or the one before: a request made at a slot's end still counts.
        for slot in (current, current - 1):
            message = (form.get("room", "") + form.get("realm", "") + form.get("mid", "") +
                       form.get("message", "") + str(slot)).encode()
            digest = base64.b64encode(hmac.new(key, message, hashlib.sha1).digest()).decode()
            if hmac.compare_digest(digest, form.get("digest", "")):
                record["verified"] = True
                return 200, b"OK"
        record["reason"] = "bad digest"
        return 200, b"NG"


def make_handler(service, control_key):
    class Handler(BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *args):
            pass

        def answer(self, status, header_pairs, body):
            self.send_response(status)
            for name, value in header_pairs:
                self.send_header(name, value)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def read_body(self):
            length = int(self.headers.get("Content-Length", "0") or "0")
            return self.rfile.read(length) if length > 0 else b""

        def serve(self, method):
            body = self.read_body()
            if self.path.startswith("/control/"):
                if not hmac.compare_digest(self.headers.get("X-Control-Key", ""), control_key):
                    self.answer(403, [], b"")
                    return
                try:
                    result = service.control(self.path[len("/control/"):], json.loads(body or b"{}"))
                except (KeyError, ValueError) as error:
                    self.answer(400, [], str(error).encode())
                    return
                self.answer(200, [("Content-Type", "application/json")], json.dumps(result).encode())
                return
            headers = {name: value for name, value in self.headers.items()}
            status, header_pairs, answer = service.handle(method, self.path, headers, body,
                                                          self.headers.get("Host", ""))
            self.answer(status, header_pairs, answer)

        def do_GET(self):
            self.serve("GET")

        def do_POST(self):
            self.serve("POST")

    return Handler


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--host", default="127.0.0.1")
    args = parser.parse_args()

    service = SocialService()
    control_key = secrets.token_hex(16)
    server = ThreadingHTTPServer((args.host, 0), make_handler(service, control_key))
    server.daemon_threads = True
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    # The handshake runs on the first read, in the request's own thread, so a slow client holds only that one.
    server.socket = context.wrap_socket(server.socket, server_side=True, do_handshake_on_connect=False)
    print(json.dumps({"ports": {"social": server.server_address[1]}, "controlKey": control_key}), flush=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    sys.stdin.read()  # the test's end of the pipe closed: it is done, or gone
    service.stop()
    server.shutdown()


if __name__ == "__main__":
    main()
