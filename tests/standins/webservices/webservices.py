#!/usr/bin/python3
"""The local web services for tests: HTTPS on 127.0.0.1 with the run's test CA.

Listener "api" serves every path of the product's REST web service over in-memory state (favourite and
blocked users, issued tokens). A control surface on the same listener, under /control/, reached only with
the per-run control key, issues and revokes tokens, queues answers per path (status, body, headers, a
delay, a dropped connection, an interim 100 answer) and lists the requests received (method, path, raw
query, header lines in order, body) with every token masked. "news", "ads" and the promotions answer
through information.py; the own profile's catalogs, dictionaries, profile and activities through
people.py. "rooms/me" answers the rooms last set with the control command "my-rooms" ({"rooms": [...]},
in the web service's cloud form) until "clear".

The same listener is the member-ID service (member_id.py): OAuth 2.0 under /auth/oauth2/, its control
commands under /control/member-id/.

Listener "collector" is the analytics event collector (below). The first line on standard output is one
JSON object: {"api": PORT, "collector": PORT, "controlKey": KEY}.
"""

import argparse
import base64
import json
import secrets
import socket
import ssl
import sys
import threading
import time

import community
import information
import people
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import unquote, urlsplit

from updatelist import UpdateLists
import member_id

# Paths of the REST service and the methods they answer. A path pattern's "*" stands for one segment.
API_ROUTES = {
    ("GET", "users/me/profile"),
    ("POST", "users/me/profile"),
    ("POST", "users/me/profile/favoriteusers"),
    ("POST", "users/me/profile/favoriteusers/*/remove"),
    ("POST", "users/me/profile/blockedusers"),
    ("POST", "users/me/profile/blockedusers/*/remove"),
    ("GET", "system/catalog/avatar/preset"),
    ("GET", "system/catalog/avatar/special"),
    ("GET", "system/catalog/parts"),
    ("GET", "system/catalog/genres"),
    ("GET", "system/catalog/products"),
    ("GET", "system/catalog/roomTags"),
    ("GET", "twitter/link_url"),
    ("GET", people.LINK_PATH),
    ("POST", "users/me/twitterInfo/unlink"),
    ("POST", "users/me/delete"),
    ("GET", "activities"),
    ("GET", "rooms/online"),
    ("GET", "rooms/offline"),
    ("GET", "rooms/me"),
    ("GET", "users"),
    ("GET", "users/*"),
    ("POST", "users/*/report"),
    ("GET", "users/recommend"),
    ("POST", "users/basicInfo"),
    ("GET", "news"),
    ("GET", "ads"),
    ("GET", "promotions"),
    ("GET", "promotions/me/registered"),
    ("GET", "promotions/*"),
    ("POST", "promotions/*/register"),
    ("GET", "promotions/*/status"),
    ("POST", "users/me/presence"),
    ("POST", "users/me/activities"),
}

ENVELOPE_PATHS = {
    "users/me/profile/favoriteusers", "users/me/profile/favoriteusers/*/remove",
    "users/me/profile/blockedusers", "users/me/profile/blockedusers/*/remove",
    "users/me/twitterInfo/unlink", "users/me/delete",
}


def match_route(method, segments):
    """The route pattern that `segments` (already split at "/") matches for `method`, or None."""
    for route_method, pattern in API_ROUTES:
        if route_method != method:
            continue
        parts = pattern.split("/")
        if len(parts) != len(segments):
            continue
        if all(p == "*" or p == s for p, s in zip(parts, segments)):
            # A literal route wins over a pattern ("users/recommend" over "users/*").
            if "*" in parts and (method, "/".join(segments)) in API_ROUTES:
                continue
            return pattern
    return None


class State:
    """Everything the service remembers, under one lock."""

    def __init__(self):
        self.lock = threading.Lock()
        self.tokens = {}  # token -> its number in issue order; revoked ones are removed
        self.revoked = set()
        self.issued = 0
        self.answers = {}  # path (without query, leading "/" dropped) -> list of queued answers
        self.requests = []
        self.favorites = []
        self.blocked = []
        self.promotions = information.Promotions()
        self.directory = community.Directory()  # the users others find; its own lock
        self.my_rooms = None  # the rooms "rooms/me" answers, once a test set them
        self.own_profile = people.OwnProfile()

    def mask(self, value):
        """A token's stand-in text for the request log: never the token itself."""
        if value == "":
            return ""
        with self.lock:
            if value in self.tokens:
                return "<token %d>" % self.tokens[value]
            if value in self.revoked:
                return "<revoked>"
        return "<unknown>"


def make_handler(state, control_key, collector=None, member=None):
    update_lists = UpdateLists()

    class Handler(BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"
        server_version = "webservices-standin"

        def setup(self):
            super().setup()
            # Headers and body go out as separate writes: without this the second waits for the
            # client's delayed acknowledgement (40 ms per answer on a kept connection).
            self.connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)

        def log_message(self, *args):  # noqa: D401 - quiet: the request log is the record
            pass

        def do_GET(self):
            self.handle_any("GET")

        def do_POST(self):
            self.handle_any("POST")

        def read_body(self):
            length = int(self.headers.get("Content-Length", "0") or "0")
            return self.rfile.read(length) if length > 0 else b""

        def send(self, status, body=b"", headers=(), content_type="application/json"):
            if isinstance(body, str):
                body = body.encode("utf-8")
            self.send_response(status)
            names = {name.lower() for name, _ in headers}
            if content_type and body and "content-type" not in names:
                self.send_header("Content-Type", content_type)
            for name, value in headers:
                self.send_header(name, value)
            if status >= 200 and status not in (204, 304):
                self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            if body and status not in (204, 304):
                self.wfile.write(body)

        def handle_any(self, method):
            split = urlsplit(self.path)
            body = self.read_body()
            if split.path.startswith("/control/"):
                self.handle_control(split.path[len("/control/"):], body)
                return
            path = split.path.lstrip("/")
            header_lines = []
            for name, value in self.headers.raw_items():
                if name.lower() == "authorization":
                    value = state.mask(value.strip())
                header_lines.append("%s: %s" % (name, value) if value else "%s: " % name)
            is_member_id = member is not None and member.handles(path)
            logged_query, logged_body = split.query, body.decode("utf-8", "replace")
            if is_member_id:
                logged_query, logged_body = member.mask_items(logged_query), member.mask_items(logged_body)
            with state.lock:
                state.requests.append({
                    "method": method, "path": "/" + path, "query": logged_query,
                    "headers": header_lines, "body": logged_body,
                })
                queued = state.answers.get(path)
                answer = queued.pop(0) if queued else None
            if answer is not None:
                self.play(answer)
                return
            if update_lists.serve(self, method, path):
                return
            if is_member_id:
                member.handle(self, method, path, split.query, body,
                              "https://127.0.0.1:%d" % self.server.server_address[1])
                return
            segments = [unquote(s) for s in path.split("/")]
            route = match_route(method, path.split("/"))
            if route is None:
                self.send(404, json.dumps({"status": "error", "error": {"message": "no such path"}}))
                return
            if route == people.LINK_PATH:
                # The network's authorisation page: the browser that opens it carries no token of ours.
                self.send(200, json.dumps(state.own_profile.answer(method, route, split.query, body, "")))
                return
            token = (self.headers.get("Authorization") or "").strip()
            with state.lock:
                known = token in state.tokens
                user = state.tokens.get(token)
            if not known:
                self.send(403, json.dumps({"status": "error", "error": {"message": "forbidden"}}))
                return
            own = state.own_profile.answer(method, route, split.query, body,
                                           "https://127.0.0.1:%d" % self.server.server_address[1])
            if own is not None:
                self.send(200, json.dumps(own))
                return
            stored = information.stored(route)
            if stored is None:
                signed_in = member.user_of(token) if member is not None else None
                with state.lock:
                    stored = people.stored(method, route, state.favorites, state.blocked, signed_in,
                                           state.own_profile)
            if stored is not None:
                self.send(200, stored)
                return
            with state.lock:
                favorites, blocked = list(state.favorites), list(state.blocked)
            found = state.directory.answer(method, route, segments, split.query, body, favorites, blocked)
            if found is not None:
                self.send(200, json.dumps(found))
                return
            promoted = state.promotions.answer(route, segments, split.query, user)
            if promoted is not None:
                self.send(200, json.dumps(promoted))
                return
            self.send(200, json.dumps(self.answer(route, segments, body)))

        def answer(self, route, segments, body):
            with state.lock:
                if route in ("users/me/profile/favoriteusers", "users/me/profile/blockedusers"):
                    try:
                        user_id = json.loads(body.decode("utf-8"))["userId"]
                    except (ValueError, KeyError, TypeError):
                        return {"status": "error", "error": {"message": "no userId"}}
                    target = state.favorites if "favorite" in route else state.blocked
                    if user_id not in target:
                        target.append(user_id)
                        state.own_profile.merge({})  # the service raises the version with every list change
                    return {"status": "ok"}
                if route.endswith("/*/remove"):
                    target = state.favorites if "favorite" in route else state.blocked
                    if segments[4] in target:
                        target.remove(segments[4])
                        state.own_profile.merge({})  # the service raises the version with every list change
                    return {"status": "ok"}
                if route == "rooms/me" and state.my_rooms is not None:
                    return {"rooms": list(state.my_rooms)}
                if route in ENVELOPE_PATHS or (route == "users/me/profile" and body):
                    return {"status": "ok"}
                if route == "users/me/profile":
                    return {"status": "ok", "profile": {"userId": "me", "favoriteUsers": list(state.favorites),
                                                        "blockedUsers": list(state.blocked)}}
                return {"status": "ok", "path": "/".join(segments)}

        def play(self, answer):
            if answer.get("interim"):
                self.wfile.write(b"HTTP/1.1 100 Continue\r\nX-Interim: yes\r\n\r\n")
            delay = float(answer.get("delay_s", 0))
            if delay > 0:
                time.sleep(delay)
            if answer.get("drop"):
                self.close_connection = True
                try:
                    self.connection.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass
                return
            self.send(int(answer.get("status", 200)), answer.get("body", ""),
                      [tuple(h) for h in answer.get("headers", [])], content_type=None)

        def handle_control(self, command, body):
            if not secrets.compare_digest(self.headers.get("X-Control-Key", ""), control_key):
                self.send(403, json.dumps({"error": "control key"}))
                return
            try:
                request = json.loads(body.decode("utf-8")) if body else {}
            except ValueError:
                self.send(400, json.dumps({"error": "not JSON"}))
                return
            if command.startswith("collector/") and collector is not None:
                result = collector.control(command[len("collector/"):], request)
                if result is None:
                    self.send(404, json.dumps({"error": "no such command"}))
                else:
                    self.send(200, json.dumps(result))
                return
            if command == "update":
                self.send(*update_lists.control(request))
                return
            try:
                directory = state.directory.control(command, request)
            except (ValueError, TypeError) as error:
                self.send(400, json.dumps({"error": str(error)}))
                return
            if directory is not None:
                self.send(200, json.dumps(directory))
                return
            if command.startswith("member-id/") and member is not None:
                try:
                    result = member.control(command[len("member-id/"):], request)
                except ValueError as error:
                    self.send(400, json.dumps({"error": str(error)}))
                    return
                if result is None:
                    self.send(404, json.dumps({"error": "no such command"}))
                else:
                    self.send(200, json.dumps(result))
                return
            with state.lock:
                if command == "token":
                    token = request.get("token") or secrets.token_urlsafe(24)
                    state.issued += 1
                    state.tokens[token] = state.issued
                    result = {"token": token, "number": state.issued}
                elif command == "revoke":
                    if state.tokens.pop(request.get("token", ""), None) is not None:
                        state.revoked.add(request["token"])
                    result = {}
                elif command == "answer":
                    path = request.get("path", "").lstrip("/")
                    for _ in range(int(request.get("count", 1))):
                        state.answers.setdefault(path, []).append(request)
                    result = {}
                elif command == "my-rooms":
                    rooms = request.get("rooms")
                    if not isinstance(rooms, list):
                        self.send(400, json.dumps({"error": "my-rooms needs a list of rooms"}))
                        return
                    state.my_rooms = rooms
                    result = {}
                elif command == "requests":
                    result = {"requests": list(state.requests)}
                elif command == "profile":
                    if not state.own_profile.merge(request):
                        self.send(400, json.dumps({"error": "profile needs an object"}))
                        return
                    result = {}
                elif command == "clear":
                    state.own_profile.reset()
                    state.requests.clear()
                    state.answers.clear()
                    state.promotions.clear()
                    state.directory.clear()
                    state.my_rooms = None
                    result = {}
                elif command == "lists":
                    result = {"favorites": list(state.favorites), "blocked": list(state.blocked)}
                else:
                    self.send(404, json.dumps({"error": "no such command"}))
                    return
            self.send(200, json.dumps(result))

    return Handler


# ---------------------------------------------------------------------------------------------------------
# Listener "collector": the analytics event collector. It takes POSTs under /postback/v3/event/, checks the
# write key header against the one set through the control surface (a wrong or missing key: 403), and
# records every request it read: path, header lines in order and the body byte for byte (base64 in the
# record, so no byte is reinterpreted). On demand it waits before every answer ("delay"), answers a status
# (500) for the next N events, drops the next N connections without an answer (the client sees a transport
# failure), or stalls: holds each request unanswered until released, then drops it. Control commands reach it through the api listener's
# control surface as "collector/<command>".

class CollectorState:
    def __init__(self):
        self.lock = threading.Lock()
        self.write_key = None  # None: every key is refused
        self.events = []
        self.statuses = []  # queued answers for the next events
        self.drops = 0
        self.stall = False
        self.stalled = 0
        self.delay_s = 0.0  # before every answer
        self.release = threading.Event()

    def control(self, command, request):
        """Runs one control command under the lock; the JSON answer, or None for an unknown command."""
        with self.lock:
            if command == "key":
                self.write_key = request.get("key")
                return {}
            if command == "answer":
                self.statuses.extend([int(request.get("status", 500))] * int(request.get("count", 1)))
                return {}
            if command == "delay":
                self.delay_s = float(request.get("ms", 0)) / 1000.0
                return {}
            if command == "drop":
                self.drops += int(request.get("count", 1))
                return {}
            if command == "stall":
                self.stall = bool(request.get("on", True))
                if self.stall:
                    self.release.clear()
                else:
                    self.release.set()
                return {}
            if command == "events":
                return {"events": list(self.events), "stalled": self.stalled}
            if command == "clear":
                self.events.clear()
                self.statuses.clear()
                self.drops = 0
                self.stalled = 0
                self.delay_s = 0.0
                return {}
        return None


def make_collector_handler(collector):
    class CollectorHandler(BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"
        server_version = "collector-standin"

        def log_message(self, *args):
            pass

        def drop(self):
            self.close_connection = True
            try:
                self.connection.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass

        def answer(self, status, body=b""):
            self.send_response(status)
            self.send_header("Content-Length", str(len(body)))
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(body)
            self.close_connection = True

        def do_POST(self):
            length = int(self.headers.get("Content-Length", "0") or "0")
            body = self.rfile.read(length) if length > 0 else b""
            lines = ["%s: %s" % (name, value) for name, value in self.headers.raw_items()]
            record = {"path": self.path, "headers": lines, "body": base64.b64encode(body).decode("ascii")}
            with collector.lock:
                if collector.drops > 0:
                    collector.drops -= 1
                    record["outcome"] = "dropped"
                    collector.events.append(record)
                    drop = True
                else:
                    drop = False
            if drop:
                self.drop()
                return
            with collector.lock:
                stall = collector.stall
                if stall:
                    collector.stalled += 1
            if stall:
                collector.release.wait(60)
                with collector.lock:
                    record["outcome"] = "stalled"
                    collector.events.append(record)
                self.drop()
                return
            with collector.lock:
                key = self.headers.get("X-TD-Write-Key")
                if not self.path.startswith("/postback/v3/event/"):
                    status = 404
                elif collector.write_key is None or key is None or \
                        not secrets.compare_digest(key, collector.write_key):
                    status = 403
                elif collector.statuses:
                    status = collector.statuses.pop(0)
                else:
                    status = 200
                record["outcome"] = status
                collector.events.append(record)
                delay = collector.delay_s
            if delay > 0:
                time.sleep(delay)
            self.answer(status, b"{}" if status == 200 else b"")

    return CollectorHandler


class Server(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = False


def start(cert, key, control_key=None):
    """Starts the listeners on their own threads; returns (servers, ports, control key)."""
    control_key = control_key or secrets.token_hex(16)
    state = State()
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    collector = CollectorState()
    servers = []
    member = member_id.MemberIdService(state)
    for handler in (make_handler(state, control_key, collector, member), make_collector_handler(collector)):
        server = Server(("127.0.0.1", 0), handler)
        server.socket = context.wrap_socket(server.socket, server_side=True)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        servers.append(server)
    return servers, {"api": servers[0].server_address[1], "collector": servers[1].server_address[1]}, control_key


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    args = parser.parse_args()
    _, ports, control_key = start(args.cert, args.key)
    line = dict(ports)
    line["controlKey"] = control_key
    print(json.dumps(line), flush=True)
    try:
        # Ends when the fixture sends SIGTERM (default action) or closes standard input.
        sys.stdin.read()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
