"""The member-ID service on the "api" listener: OAuth 2.0 authorize and token endpoints, introspection
and logout, as the product's login module speaks to them.

Authorize and token (both grants) run on python3-oauthlib's WebApplicationServer with a validator over the
test deployment file, so an independent implementation checks the response type, the client and its
secret, the redirect URI, the state echo and single-use codes. The service's own conventions, which
oauthlib is told to accept (each one again where the validator allows it):
- the token request carries no "redirect_uri" (RFC 6749 section 4.1.3 asks for it when the authorize
  request had one): the registered one is taken as the default;
- a refresh sends the access token beside the refresh token: oauthlib ignores the extra item;
- introspection (RFC 7662) takes no client authentication.
Access tokens are JWTs signed with a per-run key (python3-jwt) whose claims are "user_id", "x-logid" and
"x-identityProvider". Introspection and logout are written by hand.

Control ("member-id/<command>" on the control surface): "deployment" {path} names the deployment file the
client credentials are read from; "next-user" {user_id, new_user} says who logs in next; "revoke"
{user_id} ends every token of a user ({} every token); "refuse-refresh" {count} answers the next refreshes
with 400; "delay" {endpoint, delay_s} holds an endpoint's answers ("token", "introspection", "logout");
"stats" gives the counts of code exchanges, refreshes, introspections and logouts and the live tokens;
"room-service" {base, control_key, ca, room_capacity} names the local room service, which from then on
learns every access token issued here (its control "addToken", before the token answer leaves) and every
one ended (its "revokeToken"), so a client signed in here reaches its rooms with the real login's token.

Nothing secret is kept in the request log: the values of code, secrets, tokens and the state are masked.
"""

import http.client
import json
import secrets
import ssl
import threading
import time
import uuid
from urllib.parse import parse_qsl, urlencode, urlsplit

import jwt
from oauthlib.oauth2 import RequestValidator, WebApplicationServer

REDIRECT_URI = "veltrano2:login"
PATHS = {"auth/oauth2/authorize", "auth/oauth2/token", "auth/oauth2/introspection", "auth/oauth2/logout"}
ENVIRONMENTS = ("prod", "stg", "beta")
MASKED_ITEMS = {"code", "client_secret", "access_token", "refresh_token", "token", "state"}


class MemberIdState:
    def __init__(self, api_state):
        self.api = api_state  # the REST listener's state: it accepts the access tokens issued here
        self.lock = threading.Lock()
        self.key = secrets.token_bytes(32)
        self.deployment = None
        self.next_user = {"user_id": "user-1", "new_user": False}
        self.codes = {}  # code -> {client_id, user_id, new_user, redirect_uri}
        self.access = {}  # access token -> user id
        self.refresh = {}  # refresh token -> (user id, access token)
        self.refuse_refresh = 0
        self.delays = {}
        self.counts = {"code": 0, "refresh": 0, "introspection": 0, "logout": 0}
        self.room_service = None  # {host, port, key, context, room_capacity} once named by the control

    def tell_room_service(self, command, body):
        """Posts one control command to the room service, if one was named. Lock held: the room service
        must know a token before its owner can show it there."""
        room = self.room_service
        if room is None:
            return
        connection = http.client.HTTPSConnection(room["host"], room["port"], context=room["context"],
                                                 timeout=10)
        try:
            connection.request("POST", "/control/" + command, json.dumps(body),
                               {"X-Control-Key": room["key"], "Content-Type": "application/json"})
            response = connection.getresponse()
            response.read()
            if response.status != 200:
                raise RuntimeError("room service control %s answered %d" % (command, response.status))
        finally:
            connection.close()

    def clients(self):
        """{client id: secret} of the deployment file's three environments."""
        if not self.deployment:
            return {}
        try:
            with open(self.deployment, encoding="utf-8") as f:
                params = json.load(f)
        except (OSError, ValueError):
            return {}
        out = {}
        for env in ENVIRONMENTS:
            client_id = params.get("api_client_id_" + env)
            if client_id:
                out[client_id] = params.get("api_client_secret_" + env, "")
        return out

    def revoke_access(self, token):
        """Forgets an access token here and at the REST listener. Lock held."""
        if self.access.pop(token, None) is not None:
            self.tell_room_service("revokeToken", {"token": token})
        with self.api.lock:
            if self.api.tokens.pop(token, None) is not None:
                self.api.revoked.add(token)


class Validator(RequestValidator):
    def __init__(self, state):
        self.state = state

    def client_authentication_required(self, request, *args, **kwargs):
        return True

    def authenticate_client(self, request, *args, **kwargs):
        clients = self.state.clients()
        client_id = request.client_id or ""
        secret = request.client_secret or ""
        if client_id not in clients or not secrets.compare_digest(clients[client_id], secret):
            return False
        request.client = type("Client", (), {"client_id": client_id})()
        return True

    def validate_client_id(self, client_id, request, *args, **kwargs):
        return client_id in self.state.clients()

    def validate_redirect_uri(self, client_id, redirect_uri, request, *args, **kwargs):
        return redirect_uri == REDIRECT_URI

    def get_default_redirect_uri(self, client_id, request, *args, **kwargs):
        # Leniency: the token request names no redirect URI; the only registered one stands for it.
        return REDIRECT_URI

    def validate_response_type(self, client_id, response_type, client, request, *args, **kwargs):
        return response_type == "code"

    def validate_scopes(self, client_id, scopes, client, request, *args, **kwargs):
        return True

    def get_default_scopes(self, client_id, request, *args, **kwargs):
        return []

    def save_authorization_code(self, client_id, code, request, *args, **kwargs):
        with self.state.lock:
            user = dict(self.state.next_user)
            self.state.codes[code["code"]] = {"client_id": client_id, "user_id": user["user_id"],
                                              "new_user": bool(user["new_user"])}
        request.new_user = bool(user["new_user"])

    def validate_code(self, client_id, code, client, request, *args, **kwargs):
        with self.state.lock:
            grant = self.state.codes.get(code)
        if grant is None or grant["client_id"] != client_id:
            return False
        request.user = grant["user_id"]
        request.scopes = []
        return True

    def confirm_redirect_uri(self, client_id, code, redirect_uri, client, request, *args, **kwargs):
        return redirect_uri == REDIRECT_URI

    def validate_grant_type(self, client_id, grant_type, client, request, *args, **kwargs):
        return grant_type in ("authorization_code", "refresh_token")

    def invalidate_authorization_code(self, client_id, code, request, *args, **kwargs):
        with self.state.lock:
            self.state.codes.pop(code, None)  # single use

    def validate_refresh_token(self, refresh_token, client, request, *args, **kwargs):
        with self.state.lock:
            entry = self.state.refresh.get(refresh_token)
        if entry is None:
            return False
        request.user = entry[0]
        return True

    def get_original_scopes(self, refresh_token, request, *args, **kwargs):
        return []

    def save_bearer_token(self, token, request, *args, **kwargs):
        with self.state.lock:
            old = self.state.refresh.pop(request.refresh_token, None) if request.refresh_token else None
            if old is not None:
                self.state.revoke_access(old[1])  # a refresh rotates both tokens
            self.state.access[token["access_token"]] = request.user
            if self.state.room_service is not None:
                self.state.tell_room_service("addToken", {
                    "token": token["access_token"], "userId": request.user,
                    "roomCapacity": self.state.room_service["room_capacity"]})
            self.state.refresh[token["refresh_token"]] = (request.user, token["access_token"])
        with self.state.api.lock:
            self.state.api.issued += 1
            self.state.api.tokens[token["access_token"]] = self.state.api.issued


def make_jwt(state):
    def generate(request):
        claims = {"user_id": request.user, "x-logid": "log-" + request.user,
                  "x-identityProvider": "hvid-jp", "jti": uuid.uuid4().hex, "exp": int(time.time()) + 3600}
        return jwt.encode(claims, state.key, algorithm="HS256")
    return generate


class MemberIdService:
    def __init__(self, api_state):
        self.state = MemberIdState(api_state)
        self.server = WebApplicationServer(Validator(self.state), token_generator=make_jwt(self.state),
                                           refresh_token_generator=lambda request: secrets.token_urlsafe(32))

    def mask_items(self, text):
        """A query or form body with the secret items' values replaced by their names."""
        items = parse_qsl(text, keep_blank_values=True)
        return "&".join("%s=%s" % (k, "<%s>" % k if k in MASKED_ITEMS and v else v) for k, v in items)

    def handles(self, path):
        return path in PATHS

    def user_of(self, token):
        """The user id the access token was issued to, or None."""
        with self.state.lock:
            return self.state.access.get(token)

    def delay(self, endpoint):
        with self.state.lock:
            seconds = self.state.delays.get(endpoint, 0)
        if seconds > 0:
            time.sleep(seconds)

    def handle(self, handler, method, path, query, body, base):
        """Answers one request of `handler` (a BaseHTTPRequestHandler); `base` is "https://host:port"."""
        text = body.decode("utf-8", "replace")
        uri = base + "/" + path + ("?" + query if query else "")
        if path == "auth/oauth2/authorize" and method == "GET":
            self.authorize(handler, uri)
        elif path == "auth/oauth2/token" and method == "POST":
            self.token(handler, uri, text, handler.headers)
        elif path == "auth/oauth2/introspection" and method == "POST":
            self.introspect(handler, text)
        elif path == "auth/oauth2/logout" and method == "POST":
            self.logout(handler)
        else:
            handler.send(405, json.dumps({"error": "method"}))

    def authorize(self, handler, uri):
        try:
            scopes, credentials = self.server.validate_authorization_request(uri, "GET", None, {})
            request_info = dict(credentials)
            request_info.pop("request", None)
            headers, _, status = self.server.create_authorization_response(uri, "GET", None, {}, scopes,
                                                                           request_info)
        except Exception as error:  # oauthlib's fatal errors (client, redirect URI): no redirect
            handler.send(400, json.dumps({"error": type(error).__name__}))
            return
        location = headers.get("Location", "")
        if status == 302 and "code=" in location:
            with self.state.lock:
                new_user = self.state.next_user["new_user"]
            location += "&" + urlencode({"new_user": "true" if new_user else "false"})
        handler.send(status, b"", [("Location", location)])

    def token(self, handler, uri, text, headers):
        items = dict(parse_qsl(text, keep_blank_values=True))
        if items.get("grant_type") == "refresh_token":
            with self.state.lock:
                self.state.counts["refresh"] += 1
                refuse = self.state.refuse_refresh > 0
                if refuse:
                    self.state.refuse_refresh -= 1
            self.delay("token")
            if refuse:
                handler.send(400, json.dumps({"error": "invalid_grant"}))
                return
        else:
            with self.state.lock:
                self.state.counts["code"] += 1
            self.delay("token")
        request_headers = {"Content-Type": headers.get("Content-Type", "")}
        _, body, status = self.server.create_token_response(uri, "POST", text, request_headers)
        handler.send(status, body or "")

    def introspect(self, handler, text):
        # Leniency: no client authentication (RFC 7662 section 2.1 asks for some).
        with self.state.lock:
            self.state.counts["introspection"] += 1
        self.delay("introspection")
        token = dict(parse_qsl(text, keep_blank_values=True)).get("token", "")
        with self.state.lock:
            user = self.state.access.get(token)
        active = user is not None
        if active:
            try:
                jwt.decode(token, self.state.key, algorithms=["HS256"])
            except jwt.PyJWTError:
                active = False
        answer = {"active": active, "message": "ok" if active else "inactive"}
        if active:
            answer["sub"] = user
        handler.send(200, json.dumps(answer))

    def logout(self, handler):
        with self.state.lock:
            self.state.counts["logout"] += 1
        self.delay("logout")
        token = (handler.headers.get("Authorization") or "").strip()
        with self.state.lock:
            user = self.state.access.get(token)
            if user is not None:
                self.state.revoke_access(token)
                for refresh, (_, access) in list(self.state.refresh.items()):
                    if access == token:
                        del self.state.refresh[refresh]
        handler.send(200, json.dumps({"status": "ok" if user is not None else "error"}))

    def control(self, command, request):
        """One control command; its JSON answer, or None for an unknown one."""
        with self.state.lock:
            if command == "deployment":
                self.state.deployment = request.get("path")
                return {}
            if command == "next-user":
                self.state.next_user = {"user_id": request.get("user_id", "user-1"),
                                        "new_user": bool(request.get("new_user", False))}
                return {}
            if command == "revoke":
                user = request.get("user_id")
                for token, owner in list(self.state.access.items()):
                    if user is None or owner == user:
                        self.state.revoke_access(token)
                for refresh, (owner, _) in list(self.state.refresh.items()):
                    if user is None or owner == user:
                        del self.state.refresh[refresh]
                return {}
            if command == "refuse-refresh":
                self.state.refuse_refresh = int(request.get("count", 1))
                return {}
            if command == "delay":
                self.state.delays[request.get("endpoint", "")] = float(request.get("delay_s", 0))
                return {}
            if command == "stats":
                return {"counts": dict(self.state.counts), "live_access_tokens": len(self.state.access),
                        "live_refresh_tokens": len(self.state.refresh)}
            if command == "room-service":
                where = urlsplit(request.get("base", ""))
                if where.scheme != "https" or not where.hostname or not where.port or not request.get("control_key"):
                    raise ValueError("room-service needs an https base with a port and a control_key")
                self.state.room_service = {
                    "host": where.hostname, "port": where.port, "key": request["control_key"],
                    "context": ssl.create_default_context(cafile=request.get("ca")),
                    "room_capacity": int(request.get("room_capacity", 5))}
                return {}
            if command == "clear":
                self.state.refuse_refresh = 0
                self.state.delays.clear()
                self.state.counts = {k: 0 for k in self.state.counts}
                return {}
        return None
