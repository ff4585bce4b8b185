"""The stand-in's own tests: tokens, envelope state, queued answers and the masked request log."""

import base64
import http.client
import json
import os
import ssl
import subprocess
import tempfile
import unittest

import webservices


def make_certificates(folder):
    """A CA and a server certificate for 127.0.0.1 signed by it, made by the openssl program."""
    ca_key, ca_cert = os.path.join(folder, "ca.key"), os.path.join(folder, "ca.pem")
    key, csr, cert = (os.path.join(folder, n) for n in ("server.key", "server.csr", "server.pem"))
    ext = os.path.join(folder, "ext.cnf")
    with open(ext, "w") as f:
        f.write("subjectAltName=IP:127.0.0.1,DNS:localhost\n")
    run = lambda *a: subprocess.run(a, check=True, capture_output=True)  # noqa: E731
    run("openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", ca_key, "-out", ca_cert,
        "-days", "2", "-subj", "/CN=standin test CA")
    run("openssl", "req", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", csr, "-subj", "/CN=127.0.0.1")
    run("openssl", "x509", "-req", "-in", csr, "-CA", ca_cert, "-CAkey", ca_key, "-CAcreateserial",
        "-out", cert, "-days", "2", "-extfile", ext)
    return ca_cert, cert, key


class WebServicesTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        ca, cert, key = make_certificates(cls.folder.name)
        cls.servers, ports, cls.control_key = webservices.start(cert, key)
        cls.port = ports["api"]
        cls.collector_port = ports["collector"]
        cls.context = ssl.create_default_context(cafile=ca)

    @classmethod
    def tearDownClass(cls):
        for server in cls.servers:
            server.shutdown()
            server.server_close()
        cls.folder.cleanup()

    def request(self, method, path, body=None, headers=None, port=None):
        connection = http.client.HTTPSConnection("127.0.0.1", port or self.port, context=self.context,
                                                 timeout=10)
        try:
            connection.request(method, path, body=body, headers=headers or {})
            response = connection.getresponse()
            return response.status, response.read().decode("utf-8")
        finally:
            connection.close()

    def control(self, command, payload=None):
        status, text = self.request("POST", "/control/" + command, json.dumps(payload or {}),
                                    {"X-Control-Key": self.control_key})
        self.assertEqual(status, 200, text)
        return json.loads(text)

    def setUp(self):
        self.control("clear")
        self.control("collector/clear")

    def test_control_needs_the_key(self):
        status, _ = self.request("POST", "/control/requests", "{}", {"X-Control-Key": "wrong"})
        self.assertEqual(status, 403)

    def test_unknown_and_revoked_tokens_are_forbidden(self):
        token = self.control("token")["token"]
        self.assertEqual(self.request("GET", "/news", headers={"Authorization": "nope"})[0], 403)
        self.assertEqual(self.request("GET", "/news", headers={"Authorization": token})[0], 200)
        self.control("revoke", {"token": token})
        self.assertEqual(self.request("GET", "/news", headers={"Authorization": token})[0], 403)

    def test_favourites_and_blocks_follow_the_envelope_calls(self):
        token = self.control("token")["token"]
        auth = {"Authorization": token, "Content-Type": "application/json"}
        for path in ("/users/me/profile/favoriteusers", "/users/me/profile/blockedusers"):
            status, text = self.request("POST", path, json.dumps({"userId": "a/b"}), auth)
            self.assertEqual((status, json.loads(text)), (200, {"status": "ok"}))
        self.assertEqual(self.control("lists"), {"favorites": ["a/b"], "blocked": ["a/b"]})
        status, text = self.request("POST", "/users/me/profile/favoriteusers/a%2Fb/remove", b"",
                                    {"Authorization": token})
        self.assertEqual(json.loads(text), {"status": "ok"})
        self.assertEqual(self.control("lists"), {"favorites": [], "blocked": ["a/b"]})

    def test_my_rooms_answer_what_was_set_until_cleared(self):
        token = self.control("token")["token"]
        auth = {"Authorization": token}
        self.assertEqual(json.loads(self.request("GET", "/rooms/me", headers=auth)[1]),
                         {"status": "ok", "path": "rooms/me"})
        status, _ = self.request("POST", "/control/my-rooms", json.dumps({"rooms": {"roomId": "r"}}),
                                 {"X-Control-Key": self.control_key})
        self.assertEqual(status, 400)
        self.control("my-rooms", {"rooms": [{"roomId": "r-1"}]})
        for _ in range(2):  # every download, not just the next one
            self.assertEqual(json.loads(self.request("GET", "/rooms/me", headers=auth)[1]),
                             {"rooms": [{"roomId": "r-1"}]})
        self.control("clear")
        self.assertEqual(json.loads(self.request("GET", "/rooms/me", headers=auth)[1]),
                         {"status": "ok", "path": "rooms/me"})

    def test_queued_answer_plays_once_and_the_log_masks_tokens(self):
        token = self.control("token")["token"]
        self.control("answer", {"path": "/news", "status": 204, "headers": [["X-One", "1"]]})
        self.assertEqual(self.request("GET", "/news?a=b", headers={"Authorization": token})[0], 204)
        self.assertEqual(self.request("GET", "/news", headers={"Authorization": token})[0], 200)
        logged = self.control("requests")["requests"]
        self.assertEqual([r["query"] for r in logged], ["a=b", ""])
        text = json.dumps(logged)
        self.assertNotIn(token, text)
        self.assertIn("Authorization: <token", text)

    def test_the_own_profile_keeps_uploads_and_the_social_link(self):
        token = self.control("token")["token"]
        auth = {"Authorization": token}
        profile = lambda: json.loads(self.request("GET", "/users/me/profile", headers=auth)[1])  # noqa: E731
        first = profile()
        self.assertEqual((first["nickname"], first["version"]), ("Linked Lark", 2))
        upload = {"nickname": "Lark Two", "publishStatus": "hidden", "unknown": 1}
        self.assertEqual(json.loads(self.request("POST", "/users/me/profile", json.dumps(upload), auth)[1]),
                         {"status": "ok"})
        self.request("POST", "/users/me/profile", json.dumps({"lastPlayedPart": {"part": "bass"}}), auth)
        after = profile()
        self.assertEqual((after["nickname"], after["publishStatus"], after["version"]), ("Lark Two", "hidden", 4))
        self.assertNotIn("unknown", after)
        self.assertEqual(after["profileText"], first["profileText"])
        # Not JSON: the service's error envelope, nothing kept.
        status, text = self.request("POST", "/users/me/profile", "{nope", auth)
        self.assertEqual((status, json.loads(text)["status"]), (200, "error"))
        self.assertEqual(profile()["version"], 4)
        # The unlink empties the link; the address handed out links it again, without a token.
        self.request("POST", "/users/me/twitterInfo/unlink", "", auth)
        self.assertEqual(profile()["profileLinked"], {})
        status, text = self.request("GET", "/twitter/link_url?callbackURL=veltrano2:twitterLinked", headers=auth)
        url = json.loads(text)["url"]
        self.assertTrue(url.startswith("https://127.0.0.1:%d/twitter/authorize?" % self.port), url)
        self.assertEqual(self.request("GET", url[url.index("/twitter/"):])[0], 200)
        self.assertEqual(profile()["profileLinked"]["accountName"], "lark")
        # A queued answer still wins, and "clear" goes back to the fixture.
        self.control("answer", {"path": "/users/me/profile", "status": 500})
        self.assertEqual(self.request("POST", "/users/me/profile", "{}", auth)[0], 500)
        self.control("clear")
        self.assertEqual(profile()["version"], 2)

    def test_unknown_path_is_404(self):
        token = self.control("token")["token"]
        self.assertEqual(self.request("GET", "/nothing/here", headers={"Authorization": token})[0], 404)


    def post_event(self, body, key):
        headers = {"Content-Type": "application/json"}
        if key is not None:
            headers["X-TD-Write-Key"] = key
        return self.request("POST", "/postback/v3/event/db/table", body, headers, port=self.collector_port)[0]

    def test_collector_checks_the_key_and_records_bytes_and_header_lines(self):
        self.control("collector/key", {"key": "k1"})
        body = b'{"event_name":"a\\u0001","x":"\xc3\xa9"}'
        self.assertEqual([self.post_event(body, "k1"), self.post_event(b"{}", "k2"), self.post_event(b"{}", None)],
                         [200, 403, 403])
        events = self.control("collector/events")["events"]
        self.assertEqual([e["outcome"] for e in events], [200, 403, 403])
        self.assertEqual(base64.b64decode(events[0]["body"]), body)
        self.assertIn("X-TD-Write-Key: k1", events[0]["headers"])
        self.assertEqual(events[0]["path"], "/postback/v3/event/db/table")

    def test_collector_answers_statuses_and_drops_on_demand(self):
        self.control("collector/key", {"key": "k"})
        self.control("collector/answer", {"status": 500, "count": 2})
        self.assertEqual([self.post_event(b"{}", "k") for _ in range(3)], [500, 500, 200])
        self.control("collector/drop", {"count": 1})
        with self.assertRaises((http.client.HTTPException, OSError)):
            self.post_event(b"{}", "k")
        self.assertEqual(self.post_event(b"{}", "k"), 200)
        self.assertEqual([e["outcome"] for e in self.control("collector/events")["events"]],
                         [500, 500, 200, "dropped", 200])

    def test_the_user_directory_searches_pages_and_logs_reports(self):
        token = self.control("token")["token"]
        auth = {"Authorization": token}
        get = lambda path: json.loads(self.request("GET", path, headers=auth)[1])  # noqa: E731
        first = get("/users?keywords=jam%20player&publishStatus=open&pageSize=24&page=1")
        self.assertEqual(first["meta"], {"pageSize": 24, "page": 1, "totalUsers": 60, "totalPages": 3})
        self.assertEqual(first["users"][0]["userId"], "jam-01")
        last = get("/users?keywords=JAM%20PLAYER&publishStatus=open&pageSize=24&page=3")
        self.assertEqual(len(last["users"]), 12)
        # Private users are never found; the odd characters arrive decoded and match.
        self.assertEqual(get("/users?keywords=hidden&page=1&pageSize=24")["users"], [])
        for encoded, user_id in (("R%26B", "odd-amp"), ("%231", "odd-hash"), ("100%25", "odd-pct"),
                                 ("late%20night", "odd-blank"), ("J%C3%A4m%20S%C3%A9", "odd-utf8")):
            found = get("/users?keywords=%s&page=1&pageSize=24" % encoded)["users"]
            self.assertEqual([u["userId"] for u in found], [user_id], encoded)
        # An id with "/" is one path segment; the full profile carries "profileLinked", basic ones not.
        full = get("/users/odd%2Fslash")
        self.assertEqual(full["userId"], "odd/slash")
        self.assertIn("profileLinked", full)
        status, text = self.request("POST", "/users/basicInfo", json.dumps(["jam-02", "nobody", "jam-01"]),
                                    auth)
        self.assertEqual([u["userId"] for u in json.loads(text)["users"]], ["jam-02", "jam-01"])
        self.assertNotIn("profileLinked", json.loads(text)["users"][0])
        self.assertEqual(len(get("/users/recommend?limit=3")["users"]), 3)
        # Favourites show in the users found.
        self.request("POST", "/users/me/profile/favoriteusers", json.dumps({"userId": "jam-01"}), auth)
        self.assertTrue(get("/users/jam-01")["isFavoredByMe"])
        self.request("POST", "/users/odd%2Fslash/report", json.dumps({"userId": "odd/slash", "reason": "other"}),
                     auth)
        self.assertEqual(self.control("reports")["reports"],
                         [{"userId": "odd/slash", "body": {"userId": "odd/slash", "reason": "other"}}])
        # A big directory pages as a small one.
        self.control("directory", {"generate": 10000})
        page = get("/users?keywords=jam&page=417&pageSize=24")
        self.assertEqual(page["meta"]["totalPages"], 417)
        self.assertEqual(len(page["users"]), 16)


if __name__ == "__main__":
    unittest.main()
